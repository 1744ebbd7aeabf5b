// The library's exports, resolved at run time the way a driver component
// loads them, so that `init` can prepare the folder before the library
// reads it.
#ifndef QOR488CFG_LIBRARY_H
#define QOR488CFG_LIBRARY_H

#include "qor488config.h"

#include <string>

struct Library {
    decltype(&qor488config_LockQor488ConfigWithTimeout) lockWithTimeout = nullptr;
    decltype(&qor488config_UnlockQor488Config) unlock = nullptr;
    decltype(&qor488config_LoadBoard) loadBoard = nullptr;
    decltype(&qor488config_NewBoard) newBoard = nullptr;
    decltype(&qor488config_SaveBoard) saveBoard = nullptr;
    decltype(&qor488config_RemoveBoard) removeBoard = nullptr;
    decltype(&qor488config_CommitChanges) commitChanges = nullptr;
    decltype(&qor488config_GetDeviceTemplateByName) deviceByName = nullptr;
    decltype(&qor488config_GetDeviceTemplateById) deviceById = nullptr;
    decltype(&qor488config_SetDeviceTemplate) setDevice = nullptr;
    decltype(&qor488config_GetBoardTemplate) getBoardTemplate = nullptr;
    decltype(&qor488config_SetBoardTemplate) setBoardTemplate = nullptr;
    decltype(&qor488config_RegisterForChangeNotification) registerForChanges = nullptr;
    PlatVersion (*currentVersion)(int32_t&) = nullptr;
    PlatVersion (*oldestCompatibleVersion)(int32_t&) = nullptr;
    void (*compareVersion)(const PlatVersion&, const PlatVersion&, int32_t&, const char*) = nullptr;
    void (*versionText)(const PlatVersion*, char*) = nullptr;

    // Loads the library (which reads gpib.ini) and resolves every export.
    // The library's lines are the tool's to report: kept off stderr during
    // the load, then sent to the failure that follows them.
    bool open(std::string& error);
    // The file the library was loaded from.
    std::string path() const;
    // "25.5.0f98", as the library writes a version.
    std::string versionTextOf(const PlatVersion& version) const;
    // The library's own version, as versionTextOf writes it.
    std::string currentVersionText() const;
    ~Library();

private:
    void* handle_ = nullptr;
};

// Why the configuration lock was not had after waiting `waitedMs`: the
// wait, where the lock is kept, its holder where the system says, and how
// to find the holder.
std::string heldLockText(uint32_t waitedMs);

// Holds the configuration lock for one command.
class ConfigurationLock {
public:
    ConfigurationLock(const Library& library, uint32_t timeoutMs);
    ~ConfigurationLock();
    ConfigurationLock(const ConfigurationLock&) = delete;
    ConfigurationLock& operator=(const ConfigurationLock&) = delete;

    bool held() const { return held_; }
    int32_t status() const { return status_; }
    // Reports why the lock was not had; the command's exit code.
    int refusal() const;

private:
    const Library& library_;
    uint32_t timeoutMs_;
    int32_t status_ = 0;
    bool held_ = false;
};

#endif
