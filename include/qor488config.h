/*
 * qor488config: configuration library of the Qor-488.2 GPIB driver stack.
 *
 * Every function takes a status pointer last. A function does nothing when
 * the pointer is null or the status is not 0 on entry, so calls can be
 * chained and the status tested once. 0 is success, negative an error,
 * positive a warning.
 *
 * Usable from C and C++ on Linux and Windows.
 */
#ifndef QOR488CONFIG_H
#define QOR488CONFIG_H

#include <stdint.h>

#if defined(_WIN32)
#if defined(QOR488CONFIG_BUILDING)
#define QOR488CONFIG_API __declspec(dllexport)
#else
#define QOR488CONFIG_API __declspec(dllimport)
#endif
#else
#define QOR488CONFIG_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes the library sets. */
#define QOR488CONFIG_SUCCESS 0
#define QOR488CONFIG_ERROR_WRITE (-1)            /* a value or the file could not be written */
#define QOR488CONFIG_ERROR_FILE (-2)             /* the file or its temporary copy could not be put in place */
#define QOR488CONFIG_ERROR_SELECTOR (-50003)     /* section selector out of range */
#define QOR488CONFIG_ERROR_NULL_POINTER (-50004) /* null pointer argument, or a count of 0 */
#define QOR488CONFIG_ERROR_NOT_LOCKED (-50102)   /* the configuration lock is not held */
#define QOR488CONFIG_ERROR_GENERAL (-50150)      /* absent or incomplete section, no free board, start-up failed */

/* Status codes passed on from the platform layer. */
#define QOR488CONFIG_PLATFORM_WARNING_ABANDONED 50551 /* lock taken over from a holder that died */
#define QOR488CONFIG_PLATFORM_ERROR_TIMEOUT (-50560)  /* the lock was not had within the time-out */
#define QOR488CONFIG_PLATFORM_ERROR_LOCK (-50561)     /* a lock could not be opened, taken or given back */
#define QOR488CONFIG_PLATFORM_ERROR_THREAD (-50562)   /* a thread could not be started or joined */
#define QOR488CONFIG_PLATFORM_ERROR_MEMORY (-50563)   /* memory exhausted */
#define QOR488CONFIG_PLATFORM_ERROR_NOT_FOUND (-50564) /* no such attribute or object */
#define QOR488CONFIG_PLATFORM_ERROR_VERSION_OLD (-50570) /* the installed versions are older than wanted */
#define QOR488CONFIG_PLATFORM_ERROR_VERSION_NEW (-50571) /* the installed versions no longer serve the wanted ones */
#define QOR488CONFIG_PLATFORM_ERROR_VERSION_RANGE (-50572) /* a range whose newest is older than its oldest */

/* Section selectors. */
#define QOR488CONFIG_SELECT_WORKING 0 /* [GPIBn] */
#define QOR488CONFIG_SELECT_BACKUP 1  /* [BACKUPGPIBn], loading only */
#define QOR488CONFIG_SELECT_BOTH 2    /* [GPIBn] then [BACKUPGPIBn], saving and removing only */

#define QOR488CONFIG_BOARD_COUNT 100
#define QOR488CONFIG_TIMEOUT_INFINITE 0xFFFFFFFFu

#pragma pack(push, 1)

/* One board configuration ([GPIBn] or [BACKUPGPIBn]), 427 bytes. */
typedef struct tBoardConfig {
    uint8_t autoPoll;
    uint8_t boardIndex;
    uint32_t hardwareVendor;
    uint8_t boardType; /* 0xFF: no board in this slot */
    uint8_t cicProtocol;
    uint8_t compatibleType;
    uint8_t reserved1;
    uint8_t reserved2;
    uint8_t eosChar;
    uint8_t eosCompare8Bit;
    uint8_t eosRead;
    uint8_t eosWrite;
    uint8_t eot;
    uint8_t hsCableLength;
    uint8_t reserved3;
    uint8_t reserved4;
    uint8_t pad;
    uint8_t reserved5;
    uint8_t reserved6;
    uint8_t pPollTime;
    uint8_t reserved7;
    uint8_t sad;
    uint8_t systemController;
    uint8_t reserved8;
    uint32_t serialNumber;
    uint8_t reserved9;
    uint8_t sre;
    uint8_t timing;
    uint8_t tmo;
    char url[256];
    char boardName[50];
    char cachedIpAddress[46];
    char cachedMacAddress[24];
    char cachedFirmwareVersion[16];
} tBoardConfig;

/* One device template ([DEVn]), 23 bytes. */
typedef struct tDeviceConfig {
    uint8_t connectBoard;
    uint8_t deviceIndex;
    char deviceName[9];
    uint8_t eosChar;
    uint8_t eosCompare8Bit;
    uint8_t eosRead;
    uint8_t eosWrite;
    uint8_t eot;
    uint8_t pad;
    uint8_t reserved1;
    uint8_t readdressing;
    uint8_t sad;
    uint8_t sPollTime;
    uint8_t tmo;
    uint8_t reserved2;
} tDeviceConfig;

#pragma pack(pop)

/* Called on the library's worker thread when a board configuration changed. */
typedef void (*ChangeCallback)(void* context);

/* Configuration lock. */
QOR488CONFIG_API void qor488config_LockQor488Config(int32_t* status);
QOR488CONFIG_API void qor488config_LockQor488ConfigWithTimeout(uint32_t timeoutMs, int32_t* status);
QOR488CONFIG_API void qor488config_UnlockQor488Config(void);

/* Boards. */
QOR488CONFIG_API void qor488config_LoadBoard(uint8_t board, int32_t selector, tBoardConfig* record, int32_t* status);
QOR488CONFIG_API void qor488config_LoadAllBoards(tBoardConfig* records, int32_t selector, uint8_t* count,
                                                 int32_t* status);
QOR488CONFIG_API void qor488config_LoadAllBoardsForArrayType(tBoardConfig* records, int32_t selector,
                                                             int32_t arrayType, uint8_t* count, int32_t* status);
QOR488CONFIG_API void qor488config_NewBoard(tBoardConfig* record, int32_t* status);
QOR488CONFIG_API void qor488config_SaveBoard(const tBoardConfig* record, int32_t selector, int32_t* status);
QOR488CONFIG_API void qor488config_RemoveBoard(uint8_t board, int32_t selector, int32_t* status);
QOR488CONFIG_API void qor488config_GetConfiguredInterfaces(uint32_t flags[100], int32_t* status);
QOR488CONFIG_API void qor488config_CommitChanges(int32_t* status);

/* Device and board templates. */
QOR488CONFIG_API void qor488config_GetDeviceTemplateByName(const char* name, tDeviceConfig* record, int32_t* status);
QOR488CONFIG_API void qor488config_GetDeviceTemplateById(uint8_t device, tDeviceConfig* record, int32_t* status);
QOR488CONFIG_API void qor488config_SetDeviceTemplate(uint8_t device, const tDeviceConfig* record, int32_t* status);
QOR488CONFIG_API void qor488config_GetBoardTemplate(const char* section, tBoardConfig* record, const char* path,
                                                    int32_t* status);
QOR488CONFIG_API void qor488config_SetBoardTemplate(const char* section, const tBoardConfig* record,
                                                    const char* path, int32_t* status);

/* Change notification: returns the callback registered before. */
QOR488CONFIG_API ChangeCallback qor488config_RegisterForChangeNotification(ChangeCallback callback, void* context,
                                                                           int32_t* status);

#ifdef __cplusplus
}

#define QOR488CONFIG_STATIC_ASSERT(condition) static_assert(condition, #condition)
#else
#define QOR488CONFIG_STATIC_ASSERT_NAME(line) qor488config_layout_check_##line
#define QOR488CONFIG_STATIC_ASSERT_AT(condition, line) \
    typedef char QOR488CONFIG_STATIC_ASSERT_NAME(line)[(condition) ? 1 : -1]
#define QOR488CONFIG_STATIC_ASSERT_LINE(condition, line) QOR488CONFIG_STATIC_ASSERT_AT(condition, line)
#define QOR488CONFIG_STATIC_ASSERT(condition) QOR488CONFIG_STATIC_ASSERT_LINE(condition, __LINE__)
#endif

#include <stddef.h>
QOR488CONFIG_STATIC_ASSERT(sizeof(tBoardConfig) == 427);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, boardIndex) == 1);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, hardwareVendor) == 2);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, boardType) == 6);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, compatibleType) == 8);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, reserved2) == 10);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, eosChar) == 11);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, eot) == 15);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, hsCableLength) == 16);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, pad) == 19);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, pPollTime) == 22);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, sad) == 24);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, systemController) == 25);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, serialNumber) == 27);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, reserved9) == 31);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, sre) == 32);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, timing) == 33);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, tmo) == 34);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, url) == 35);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, boardName) == 291);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, cachedIpAddress) == 341);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, cachedMacAddress) == 387);
QOR488CONFIG_STATIC_ASSERT(offsetof(tBoardConfig, cachedFirmwareVersion) == 411);
QOR488CONFIG_STATIC_ASSERT(sizeof(tDeviceConfig) == 23);
QOR488CONFIG_STATIC_ASSERT(offsetof(tDeviceConfig, deviceIndex) == 1);
QOR488CONFIG_STATIC_ASSERT(offsetof(tDeviceConfig, deviceName) == 2);
QOR488CONFIG_STATIC_ASSERT(offsetof(tDeviceConfig, eosChar) == 11);
QOR488CONFIG_STATIC_ASSERT(offsetof(tDeviceConfig, eot) == 15);
QOR488CONFIG_STATIC_ASSERT(offsetof(tDeviceConfig, pad) == 16);
QOR488CONFIG_STATIC_ASSERT(offsetof(tDeviceConfig, readdressing) == 18);
QOR488CONFIG_STATIC_ASSERT(offsetof(tDeviceConfig, sad) == 19);
QOR488CONFIG_STATIC_ASSERT(offsetof(tDeviceConfig, sPollTime) == 20);
QOR488CONFIG_STATIC_ASSERT(offsetof(tDeviceConfig, tmo) == 21);
QOR488CONFIG_STATIC_ASSERT(offsetof(tDeviceConfig, reserved2) == 22);

#ifdef __cplusplus
/* A packed version: major (8 bits), minor (4), update (4), phase (8),
 * build (8). toString writes e.g. "25.5.0f98" into 16 bytes. */
struct PlatVersion {
    uint32_t packed;
    QOR488CONFIG_API void toString(char text[16]) const;
};

namespace nQOR488CONFIG_QOR4882 {
QOR488CONFIG_API PlatVersion getCurrentVersion(int32_t& status);
QOR488CONFIG_API PlatVersion getOldestCompatibleVersion(int32_t& status);
QOR488CONFIG_API void compareVersion(const PlatVersion& wantedNewest, const PlatVersion& wantedOldest,
                                     int32_t& status, const char* componentName);
}  // namespace nQOR488CONFIG_QOR4882
#endif

#endif /* QOR488CONFIG_H */
