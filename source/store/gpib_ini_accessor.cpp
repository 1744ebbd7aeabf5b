/*
 * Controls a process's access to the shared configuration store through a lock that also holds
 * between processes. InitInstance stage 2 opens the lock, loads the store and creates the change
 * thread; stage 3 takes these down again. In between, callers acquire access, fetch the store
 * reference and release, once for each acquire. The lock, its count and its holder are shared by
 * the whole process, and failures inside are thrown as CGpibIniAccessorException, which
 * InitInstance turns into a returned status.
 */
#include "store/gpib_ini_accessor.h"

#include "notify/change_callback_thread.h"
#include "platform/file_identity.h"
#include "platform/file_system.h"
#include "platform/plat_log.h"
#include "platform/plat_memory.h"
#include "platform/plat_status.h"
#include "records/board_record.h"
#include "records/board_section.h"
#include "store/gpib_ini_location.h"

#include <cstdio>
#include <cstring>
#include <thread>

namespace {

constexpr int32_t kGeneralFailure = QOR488CONFIG_ERROR_GENERAL;
constexpr int32_t kNotLocked = QOR488CONFIG_ERROR_NOT_LOCKED;
// Also serves as a marker: isFailedReload compares an exception's text with this one, so any other
// throw that used it after start-up would be taken for a failed reload.
const char kLoadFailed[] = "CGpibIniAccessor::_acquireGpibIniInstance failed.";

// The thread that holds the configuration lock, set by it after the
// outermost acquire and cleared before the last release: a stray unlock
// learns that it holds nothing without touching lockCount.
std::atomic<std::thread::id> lockHolder{};

}  // namespace

PlatLock* CGpibIniAccessor::configurationLock = nullptr;
std::atomic<uint32_t> CGpibIniAccessor::lockCount{0};
cConfigChangeCallbackThread* CGpibIniAccessor::changeThread = nullptr;

CGpibIniAccessorException::CGpibIniAccessorException(const char* message)
    : CGpibIniAccessorException(kGeneralFailure, message) {}

// The base class gets an empty string because what() returns message_ instead. Text beyond 255
// characters is cut, and a null message becomes an empty one.
CGpibIniAccessorException::CGpibIniAccessorException(int32_t code, const char* message)
    : std::runtime_error(""), status(code) {
    std::snprintf(message_, sizeof message_, "%s", message ? message : "");
}

CGpibIniAccessorException::CGpibIniAccessorException(const CGpibIniAccessorException& other)
    : std::runtime_error(other), status(other.status) {
    std::memcpy(message_, other.message_, sizeof message_);
}

CGpibIniAccessorException::~CGpibIniAccessorException() = default;

const char* CGpibIniAccessorException::what() const noexcept { return message_; }

// Stages other than 2 and 3 do nothing and return 0.
int32_t CGpibIniAccessor::InitInstance(int32_t stage) {
    if (stage == 2) {
        int32_t result = 0;
        try {
            // A repeated stage 2 keeps the lock already open but still loads the store again.
            if (!configurationLock) {
                int32_t status = 0;
                PlatSetup setup = {1, 0, kPlatLockNamed, kConfigurationLockName, 0};
                char folder[kMaxConfigPath + 1] = "";
                configurationFolder(folder);
                configurationLock = platLockOpen(setup, &status, folder);
                if (status < 0)
                    throw CGpibIniAccessorException(status,
                                                    "CGpibIniAccessor::InitInstance failed to initialize platlock lock");
            }
            int32_t status = 0;
            // This load runs before the configuration lock has been taken by this thread, unlike
            // the reloads in AcquireGpibIniExclusiveAccess.
            _acquireGpibIniInstance(&status);
            if (status != 0) throw CGpibIniAccessorException(kGeneralFailure, kLoadFailed);
            lockCount = 0;
        } catch (const CGpibIniAccessorException& failure) {
            result = failure.status;
        }
        // Created even after a failed start; it does its set-up only while
        // the status is not negative, and a failed set-up fails the start.
        if (!changeThread) {
            void* block = platAlloc(sizeof(cConfigChangeCallbackThread), PlatAllocNone, &result);
            if (block) changeThread = new (block) cConfigChangeCallbackThread(&result);
        }
        return result;
    }
    if (stage == 3) {
        // Its destructor stops the worker, which takes the configuration lock.
        platDelete(changeThread);
        changeThread = nullptr;
        if (configurationLock) {
            // Kept files are let go before the lock is closed, and the count and holder are then
            // cleared so that a later stage 2 starts with nothing held.
            platFileSystem().releaseKept();
            platLockClose(configurationLock, nullptr);
            configurationLock = nullptr;
            lockCount = 0;
            lockHolder = std::thread::id();
        }
    }
    return 0;
}

// The status is read as well as written, so the caller must set it first. The store's document
// lock is opened even when a failure is passed in; only the load is then skipped.
void CGpibIniAccessor::_acquireGpibIniInstance(int32_t* status) {
    GpibIniStore& store = gpibIniStore;
    int32_t lockStatus = 0;
    PlatSetup setup = {1, 0, kPlatLockUnnamed, nullptr, 0};
    store.documentLock = platLockOpen(setup, &lockStatus);
    if (lockStatus < 0) {
        *status = -1;
        return;
    }
    if (*status != 0) return;
    reloadCurrentInstance(store, status, false);
}

// Each call that returns normally needs one ReleaseGpibIniExclusiveAccess. Calls may nest in one
// thread, and only the outermost can reload.
void CGpibIniAccessor::AcquireGpibIniExclusiveAccess(uint32_t timeoutMs, bool reload) {
    if (!configurationLock)
        throw CGpibIniAccessorException(kGeneralFailure,
                                        "CGpibIniAccessor::AcquireGpibIniExclusiveAccess platlock lock is NULL.");
    int32_t status = 0;
    configurationLock->acquire(timeoutMs, &status);
    // Without its folder there is no gpib.ini to load either: callers get
    // the status of a failed load, as they do for every other such start.
    if (status == kPlatErrorNotFound)
        throw CGpibIniAccessorException(kGeneralFailure,
                                        "CGpibIniAccessor::AcquireGpibIniExclusiveAccess: the configuration folder is missing");
    if (status < 0)
        throw CGpibIniAccessorException(status,
                                        "CGpibIniAccessor::AcquireGpibIniExclusiveAccess failed to acquire platlock lock");
    // Written only after the acquire has succeeded, so a thread that is still waiting or has timed
    // out cannot replace the holder's id. A nested acquire stores the same id again.
    lockHolder = std::this_thread::get_id();
    uint32_t previous = lockCount++;
    // A nested call leaves the store as it is, since an outer caller may be working on the
    // document. This holds even if the outer call passed false for reload and this one passes
    // true.
    if (previous != 0 || !reload) return;

    int32_t loadStatus = 0;
    reloadCurrentInstance(gpibIniStore, &loadStatus, true);
    // The lock stays held and counted when this is thrown, so the caller must still release it;
    // the earlier throws leave nothing to release. Callers tell the two apart with isFailedReload.
    if (loadStatus != 0) throw CGpibIniAccessorException(kGeneralFailure, kLoadFailed);
}

void CGpibIniAccessor::ReleaseGpibIniExclusiveAccess() {
    if (!configurationLock) return;
    // Only a holder gives the lock back; an unlock without a lock changes
    // nothing, and in particular never lowers the holder's count.
    if (lockHolder.load() != std::this_thread::get_id() || lockCount == 0) return;
    // The count and the holder change while the lock is still held; after the release another
    // thread may already be setting them. With two acquires, the first release leaves the count at
    // 1 and the holder in place.
    if (--lockCount == 0) {
        // Never open beyond the lock: others' commits replace the file.
        platFileSystem().releaseKept();
        lockHolder = std::thread::id();
    }
    int32_t status = 0;
    // Runs for nested releases too, since each acquire took the lock once more.
    configurationLock->release(&status);
}

bool CGpibIniAccessor::lockStillGuards() {
    // With no lock opened there is nothing to lose, so the answer is true and a commit may go on.
    if (!configurationLock || configurationLock->stillGuards()) return true;
    char folder[kMaxConfigPath + 1] = "";
    configurationFolder(folder);
    platLogEvent("store", "CommitChanges", 10, "",
                 "%s: not committed: the configuration lock's file was removed or replaced while this process "
                 "held it, so others may be changing the file; take the lock again and repeat the change\n",
                 folder);
    return false;
}

bool CGpibIniAccessor::namesConfigurationFile(const char* path) {
    char file[kMaxConfigPath + 1] = "", folder[kMaxConfigPath + 1] = "", lockFile[kMaxConfigPath + 32] = "";
    // If the path of gpib.ini cannot be had, the lock file is still compared; when neither path
    // can be formed the answer is false.
    if (configurationFile(file) && platSameFile(path, file)) return true;
    return configurationFolder(folder) && platNamedLockFilePath(folder, kConfigurationLockName, lockFile, sizeof lockFile) &&
           platSameFile(path, lockFile);
}

// The reference is meant for use between an acquire and its release: afterwards another holder may
// reload the store behind it.
GpibIniStore& CGpibIniAccessor::GetGpibIniReference() {
    if (lockCount == 0)
        throw CGpibIniAccessorException(
            kNotLocked, "CGpibIniAccessor::GetGpibIniReference attempting to get instance without acquiring lock.");
    return gpibIniStore;
}

// The status alone is not enough: a null lock and a missing folder also give the general failure,
// but in those cases the lock was not taken.
bool CGpibIniAccessor::isFailedReload(const CGpibIniAccessorException& failure) {
    return failure.status == kGeneralFailure && std::strcmp(failure.what(), kLoadFailed) == 0;
}
