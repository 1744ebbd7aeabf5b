/*
 * Binds the tool to the configuration library at run time and wraps its lock and commit.
 * Library::open must succeed before the function pointers are used; ConfigurationLock and
 * commitOrReport then call through them. A lock keeps a reference to its Library, so the Library
 * must outlive it. Failed statuses are turned into messages and exit codes here.
 */
#include "library.h"

#include "commands.h"
#include "start_failure.h"
#include "status_text.h"
#include "tool_os.h"

#include "store/gpib_ini_location.h"

#include <cstdio>

namespace {

// Only the first missing name is kept, and only if `error` was empty on entry; later failures
// leave the text alone but still return false.
template <typename F>
bool resolve(void* handle, const char* name, F& function, std::string& error) {
    function = reinterpret_cast<F>(osLibrarySymbol(handle, name));
    if (!function && error.empty()) error = std::string("the library lacks ") + name;
    return function != nullptr;
}

}  // namespace

bool Library::open(std::string& error) {
    handle_ = osOpenLibrary(error);
    if (!handle_) return false;
    // `&=` does not short-circuit as && would, so each pointer is looked up even after one fails.
    // On false the handle stays open until the destructor closes it.
    bool all = resolve(handle_, "qor488config_LockQor488ConfigWithTimeout", lockWithTimeout, error);
    all &= resolve(handle_, "qor488config_UnlockQor488Config", unlock, error);
    all &= resolve(handle_, "qor488config_LoadBoard", loadBoard, error);
    all &= resolve(handle_, "qor488config_NewBoard", newBoard, error);
    all &= resolve(handle_, "qor488config_SaveBoard", saveBoard, error);
    all &= resolve(handle_, "qor488config_RemoveBoard", removeBoard, error);
    all &= resolve(handle_, "qor488config_CommitChanges", commitChanges, error);
    all &= resolve(handle_, "qor488config_GetDeviceTemplateByName", deviceByName, error);
    all &= resolve(handle_, "qor488config_GetDeviceTemplateById", deviceById, error);
    all &= resolve(handle_, "qor488config_SetDeviceTemplate", setDevice, error);
    all &= resolve(handle_, "qor488config_GetBoardTemplate", getBoardTemplate, error);
    all &= resolve(handle_, "qor488config_SetBoardTemplate", setBoardTemplate, error);
    all &= resolve(handle_, "qor488config_RegisterForChangeNotification", registerForChanges, error);
    // The version functions are C++ exports; both targets mangle alike.
    all &= resolve(handle_, "_ZN21nQOR488CONFIG_QOR488217getCurrentVersionERi", currentVersion, error);
    all &= resolve(handle_, "_ZN21nQOR488CONFIG_QOR488226getOldestCompatibleVersionERi", oldestCompatibleVersion,
                   error);
    all &= resolve(handle_, "_ZN21nQOR488CONFIG_QOR488214compareVersionERK11PlatVersionS2_RiPKc", compareVersion,
                   error);
    all &= resolve(handle_, "_ZNK11PlatVersion8toStringEPc", versionText, error);
    return all;
}

std::string Library::path() const { return handle_ ? osLibraryPath(handle_) : ""; }

Library::~Library() {
    if (handle_) osCloseLibrary(handle_);
}

ConfigurationLock::ConfigurationLock(const Library& library, uint32_t timeoutMs) : library_(library) {
    library.lockWithTimeout(timeoutMs, &status_);
    // Zero and positive statuses both mean the lock is held; only a negative one means it is not.
    held_ = status_ >= 0;
    // Held all the same; the note is worth a line.
    if (status_ > 0) std::fprintf(stderr, "qor488cfg: note: %s\n", statusText(status_));
}

// Meant for a lock that is not held; the result is the exit code to return.
int ConfigurationLock::refusal() const {
    // The library gives this status for every call when it did not start.
    if (status_ == QOR488CONFIG_ERROR_GENERAL) return reportStartFailure("");
    return reportStatus("lock", status_);
}

ConfigurationLock::~ConfigurationLock() {
    // Unlocking without holding the lock would release something this object never took.
    if (held_) library_.unlock();
}

// Any status but 0 is reported as a failure, even a positive one, which the lock takes as a mere
// note.
int commitOrReport(Library& library) {
    int32_t status = 0;
    library.commitChanges(&status);
    if (status == 0) return kExitOk;
    // On a shared machine the usual cause is an account outside the
    // configuration group: say who may commit.
    char folder[kMaxConfigPath + 1];
    // If the folder cannot be determined, the hint is empty and the status is reported alone.
    return reportStatus("commit", status, configurationFolder(folder) ? osWhyNotWritable(folder) : "");
}
