#include "notify/change_callback_thread.h"

#include "platform/plat_memory.h"
#include "platform/plat_status.h"
#include "store/gpib_ini_accessor.h"
#include "store/gpib_ini_location.h"

namespace {

constexpr int32_t kGeneralFailure = QOR488CONFIG_ERROR_GENERAL;
constexpr uint32_t kStartTimeoutMs = 10000;
constexpr uint32_t kSettleMs = 1000;
constexpr uint32_t kReloadLockTimeoutMs = 5000;

// Set on the worker thread while it runs the callback.
thread_local bool insideCallback = false;

}  // namespace

cConfigChangeCallbackThread::cConfigChangeCallbackThread(int32_t* status) {
    if (*status < 0) return;
    if (!configurationFolder(folderPath)) {
        *status = kGeneralFailure;
        return;
    }
    PlatSetup setup = {1, 2, kPlatLockSignal, nullptr, 0};
    startSignal = platLockOpen(setup, status);
}

cConfigChangeCallbackThread::~cConfigChangeCallbackThread() {
    std::lock_guard<std::mutex> serialised(registration_);
    if (controller) stopWorker();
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
    if (controller) stopWorker();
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
        stopWorker();
        return previous;
    }
    if (startStatus < 0) {
        platMergeStatus(status, startStatus);
        stopWorker();
    }
    return previous;
}

void cConfigChangeCallbackThread::stopWorker() {
    stopRequested = 1;
    if (monitor) platStopEventSignal(monitor->stopEvent);
    controller->join(nullptr);
    dropMonitor();
    platThreadDestroy(controller, nullptr);
    controller = nullptr;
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
        platSleep(kSettleMs, nullptr);
        // Each true result swallows one more pending change of the burst.
        while (monitor->waitForChange(0, &record)) {
        }
        if (record.code != kErrorOperationTimedOut) {
            releaseText(&record);
            return 0;
        }
        if (!stopRequested && reloadStore()) {
            insideCallback = true;
            try {
                callback(callbackContext);
            } catch (...) {
                // The caller's failure ends neither the process nor the watching.
            }
            insideCallback = false;
        }
        releaseText(&record);
        if (stopRequested) return 0;
    }
}

bool cConfigChangeCallbackThread::reloadStore() {
    try {
        CGpibIniAccessor::AcquireGpibIniExclusiveAccess(kReloadLockTimeoutMs, false);
    } catch (...) {
        return false;
    }
    bool changed = false;
    try {
        int32_t loadStatus = 0;
        changed = reloadCurrentInstance(CGpibIniAccessor::GetGpibIniReference(), &loadStatus);
    } catch (...) {
        changed = false;
    }
    CGpibIniAccessor::ReleaseGpibIniExclusiveAccess();
    return changed;
}
