// A configuration library of another release: every export the tool
// resolves, doing nothing, and a version that is not the tool's.
#include "qor488config.h"

#include <cstdio>

extern "C" {

// Reports success without taking a lock. Like the other stubs with a status, it writes through the
// pointer unchecked, so callers must pass a valid one.
void qor488config_LockQor488ConfigWithTimeout(uint32_t, int32_t* status) { *status = 0; }
void qor488config_UnlockQor488Config(void) {}
// Success here does not mean that the board structure was filled in.
void qor488config_LoadBoard(uint8_t, int32_t, tBoardConfig*, int32_t* status) { *status = 0; }
void qor488config_NewBoard(tBoardConfig*, int32_t* status) { *status = 0; }
void qor488config_SaveBoard(const tBoardConfig*, int32_t, int32_t* status) { *status = 0; }
void qor488config_RemoveBoard(uint8_t, int32_t, int32_t* status) { *status = 0; }
void qor488config_CommitChanges(int32_t* status) { *status = 0; }
void qor488config_GetDeviceTemplateByName(const char*, tDeviceConfig*, int32_t* status) { *status = 0; }
void qor488config_GetDeviceTemplateById(uint8_t, tDeviceConfig*, int32_t* status) { *status = 0; }
void qor488config_SetDeviceTemplate(uint8_t, const tDeviceConfig*, int32_t* status) { *status = 0; }
void qor488config_GetBoardTemplate(const char*, tBoardConfig*, const char*, int32_t* status) { *status = 0; }
void qor488config_SetBoardTemplate(const char*, const tBoardConfig*, const char*, int32_t* status) { *status = 0; }
// Null reads as "no earlier callback"; the status is left as it came.
ChangeCallback qor488config_RegisterForChangeNotification(ChangeCallback, void*, int32_t*) { return nullptr; }

}  // extern "C"

// Bits 8 to 15 are not printed. 0x1810C062 splits into 0x18, 1, 0 and 0x62, giving "24.1.0f98";
// the longest result, "255.15.15f255", fits the 16 bytes with its NUL.
void PlatVersion::toString(char text[16]) const {
    std::snprintf(text, 16, "%u.%u.%uf%u", packed >> 24, (packed >> 20) & 0xF, (packed >> 16) & 0xF, packed & 0xFF);
}

namespace nQOR488CONFIG_QOR4882 {

PlatVersion getCurrentVersion(int32_t&) { return {0x1810C062u}; }  // 24.1.0f98
// Prints as 15.0.0f25.
PlatVersion getOldestCompatibleVersion(int32_t&) { return {0x0F000019u}; }
// Leaves the status alone, so a mismatch is never reported from here.
void compareVersion(const PlatVersion&, const PlatVersion&, int32_t&, const char*) {}

}  // namespace nQOR488CONFIG_QOR4882
