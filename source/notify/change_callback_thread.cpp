#include "notify/change_callback_thread.h"

#include "platform/plat_memory.h"
#include "platform/plat_status.h"
#include "store/gpib_ini_accessor.h"
#include "store/gpib_ini_location.h"

#include <chrono>

namespace {

constexpr int32_t kGeneralFailure = QOR488CONFIG_ERROR_GENERAL;
constexpr uint32_t kStartTimeoutMs = 10000;
constexpr uint32_t kSettleMs = 1000;
constexpr uint32_t kReloadLockTimeoutMs = 5000;
constexpr uint32_t kLockSliceMs = 20;
// Waiters are served in the order they came, and a slice that ends leaves
// its place: the slices grow to this, so that the worker reaches the front
// of a long queue, while a stop still waits at most this long.
constexpr uint32_t kLongestLockSliceMs = 320;
constexpr uint32_t kReloadRetryMs = 1000;
constexpr uint32_t kMissingFolderPollMs = 1000;
constexpr uint8_t kStopAfterCycle = 1;
constexpr uint8_t kStopNow = 2;  // unload: the loader waits with the caller

// Set on the worker thread while it runs the callback.
thread_local bool insideCallback = false;

}  // namespace

cConfigChangeCallbackThread::cConfigChangeCallbackThread(int32_t* status) {
    // Set up even after a failed start (the folder missing at load): the
    // store recovers once the folder exists, and registration must too.
    // The start's first failure stays its status.
    int32_t setUp = 0;
    if (!configurationFolder(folderPath)) {
        setUp = kGeneralFailure;
    } else {
        PlatSetup setup = {1, 2, kPlatLockSignal, nullptr, 0};
        startSignal = platLockOpen(setup, &setUp);
    }
    if (setUp < 0 && *status >= 0) *status = setUp;
}

cConfigChangeCallbackThread::~cConfigChangeCallbackThread() {
    std::lock_guard<std::mutex> serialised(registration_);
    if (controller) stopWorker(kStopNow);
    if (startSignal) {
        platLockClose(startSignal, nullptr);
        startSignal = nullptr;
    }
    dropMonitor();
}

void cConfigChangeCallbackThread::dropMonitor() {
    if (!monitor) return;
    monitor->close();
    platDelete(monitor);
    monitor = nullptr;
}

ChangeCallback cConfigChangeCallbackThread::registerCallback(ChangeCallback newCallback, void* context,
                                                              int32_t* status) {
    if (*status < 0) return nullptr;
    if (insideCallback || !startSignal) {
        platMergeStatus(status, kGeneralFailure);
        return nullptr;
    }
    std::lock_guard<std::mutex> serialised(registration_);
    if (controller) stopWorker(kStopAfterCycle);
    ChangeCallback previous = callback;
    callback = newCallback;
    callbackContext = context;
    if (!newCallback) return previous;

    stopRequested = 0;
    startStatus = 0;
    PlatThreadSetup setup = {1, this, 0, 0};
    controller = platThreadCreate(setup, status);
    if (*status < 0) {
        platThreadDestroy(controller, nullptr);
        controller = nullptr;
        return previous;
    }
    startSignal->acquire(kStartTimeoutMs, status);
    if (*status < 0) {
        // Stopped and joined rather than left running: the worker may still
        // touch this object, which unload frees.
        stopWorker(kStopAfterCycle);
        return previous;
    }
    if (startStatus < 0) {
        platMergeStatus(status, startStatus);
        stopWorker(kStopAfterCycle);
    }
    return previous;
}

void cConfigChangeCallbackThread::stopWorker(uint8_t how) {
    stopRequested = how;
    if (monitor) platStopEventSignal(monitor->stopEvent);
    // At unload the loader may not let a thread end until the unload is
    // over: wait for the body only; the thread runs none of our code after.
    if (how == kStopNow) {
        controller->joinAtUnload(nullptr);
    } else {
        controller->join(nullptr);
    }
    dropMonitor();
    platThreadDestroy(controller, nullptr);
    controller = nullptr;
}

void cConfigChangeCallbackThread::settle() {
    // The writer of the change gets a second to finish; an unload does not
    // wait for it.
    using Clock = std::chrono::steady_clock;
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(kSettleMs);
    uint32_t osError = 0;
    PlatWaitHandle stop = monitor->stopEvent;
    platWaitForAny(&stop, 1, kSettleMs, &osError);
    if (stopRequested == kStopNow) return;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left > 0) platSleep(static_cast<uint32_t>(left), nullptr);
}

bool cConfigChangeCallbackThread::waitForFolder() {
    const char* folders[] = {folderPath};
    // Polled only while the folder is missing: a watch cannot be had on
    // what does not exist, and its parents may be missing too.
    while (!monitor->rewatchLost(folders, 1)) {
        uint32_t osError = 0;
        PlatWaitHandle stop = monitor->stopEvent;
        if (platWaitForAny(&stop, 1, kMissingFolderPollMs, &osError) != kPlatWaitTimedOut) return false;
    }
    return !stopRequested;
}

int32_t cConfigChangeCallbackThread::run() {
    ErrorRecord record = freshErrorRecord();
    DirectoryMonitorImpl* opened = platNew<DirectoryMonitorImpl>();
    if (opened) {
        const char* folders[] = {folderPath};
        opened->open(folders, 1, &record);
    }
    dropMonitor();
    monitor = opened;
    if (!opened || record.code < 0) startStatus = kGeneralFailure;
    releaseText(&record);
    startSignal->release(nullptr);
    if (startStatus < 0 || stopRequested) return 0;

    for (;;) {
        record = freshErrorRecord();
        if (!monitor->waitForChange(kPlatWaitForever, &record)) {
            releaseText(&record);
            return 0;
        }
        settle();
        // Each true result swallows one more pending change of the burst.
        while (monitor->waitForChange(0, &record)) {
        }
        if (record.code != kErrorOperationTimedOut) {
            releaseText(&record);
            return 0;
        }
        releaseText(&record);
        // A folder removed, moved away or replaced: watch the one that
        // takes its place, whose contents the reload then compares.
        if (monitor->checkWatches() && !waitForFolder()) return 0;
        if (!stopRequested && reloadUntilDone()) {
            insideCallback = true;
            try {
                callback(callbackContext);
            } catch (...) {
                // The caller's failure ends neither the process nor the watching.
            }
            insideCallback = false;
        }
        if (stopRequested) return 0;
    }
}

bool cConfigChangeCallbackThread::acquireUnlessStopped(uint32_t waitMs, bool* timedOut) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(waitMs);
    *timedOut = false;
    uint32_t slice = kLockSliceMs;
    while (!stopRequested) {
        try {
            CGpibIniAccessor::AcquireGpibIniExclusiveAccess(waitMs < slice ? waitMs : slice, false);
            return true;
        } catch (const CGpibIniAccessorException& failure) {
            // Anything but a busy lock is not cured by waiting.
            if (failure.status != kPlatErrorTimeout) return false;
        } catch (...) {
            return false;
        }
        if (Clock::now() >= end) {
            *timedOut = true;
            return false;
        }
        slice = slice * 2 < kLongestLockSliceMs ? slice * 2 : kLongestLockSliceMs;
    }
    return false;
}

cConfigChangeCallbackThread::Reload cConfigChangeCallbackThread::reloadStore(uint32_t waitMs) {
    bool timedOut = false;
    if (!acquireUnlessStopped(waitMs, &timedOut)) return timedOut ? Reload::LockBusy : Reload::Unchanged;
    bool changed = false;
    try {
        int32_t loadStatus = 0;
        changed = reloadCurrentInstance(CGpibIniAccessor::GetGpibIniReference(), &loadStatus, false);
    } catch (...) {
        changed = false;
    }
    CGpibIniAccessor::ReleaseGpibIniExclusiveAccess();
    return changed ? Reload::Changed : Reload::Unchanged;
}

bool cConfigChangeCallbackThread::reloadUntilDone() {
    // After the first wait one try a second: a lock kept for long costs
    // the worker next to nothing.
    Reload outcome = reloadStore(kReloadLockTimeoutMs);
    while (outcome == Reload::LockBusy) {
        uint32_t osError = 0;
        PlatWaitHandle stop = monitor->stopEvent;
        if (platWaitForAny(&stop, 1, kReloadRetryMs, &osError) != kPlatWaitTimedOut || stopRequested) return false;
        outcome = reloadStore(0);
    }
    return outcome == Reload::Changed && !stopRequested;
}
