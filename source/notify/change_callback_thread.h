// The change-notification worker: watches the configuration folder, lets a
// burst of changes settle, reloads gpib.ini into the store and calls the
// registered callback when a cached board configuration changed. One
// object per process; the worker thread runs only while a callback is
// registered.
#ifndef QOR488CONFIG_NOTIFY_CHANGE_CALLBACK_THREAD_H
#define QOR488CONFIG_NOTIFY_CHANGE_CALLBACK_THREAD_H

#include "notify/directory_monitor.h"
#include "platform/plat_lock.h"
#include "platform/plat_thread.h"
#include "qor488config.h"
#include "store/gpib_ini_location.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class cConfigChangeCallbackThread : public PlatThread {
public:
    // Does its set-up only while *status is non-negative; a failure of the
    // set-up becomes *status.
    explicit cConfigChangeCallbackThread(int32_t* status);
    ~cConfigChangeCallbackThread() override;

    int32_t run() override;

    // Returns the callback registered before. Calls from several threads
    // are serialised; a call from inside the callback is refused with
    // -50150, as the worker would have to wait for itself.
    ChangeCallback registerCallback(ChangeCallback callback, void* context, int32_t* status);

    PlatThreadController* controller = nullptr;
    DirectoryMonitorImpl* monitor = nullptr;
    std::atomic<uint8_t> stopRequested{0};  // 1 after the cycle, 2 at once
    ChangeCallback callback = nullptr;
    void* callbackContext = nullptr;
    char folderPath[kMaxConfigPath + 1] = {};
    PlatLock* startSignal = nullptr;
    int32_t startStatus = 0;

private:
    enum class Reload { Changed, Unchanged, LockBusy };
    Reload reloadStore(uint32_t waitMs);
    // The configuration lock within `waitMs` (0: one try), in short slices
    // so that a stop ends the wait at once; false when it was not taken.
    bool acquireUnlessStopped(uint32_t waitMs, bool* timedOut);
    // Reloads until the lock is had (after the first wait, one try about
    // once a second while another process holds it) or a stop comes: a
    // change is never dropped because the lock was busy. True when the
    // boards changed.
    bool reloadUntilDone();
    // 1: after the current cycle, as unregistering does; 2: at unload,
    // cutting the settle short and not waiting for the thread's end.
    void stopWorker(uint8_t how);
    void settle();
    // After the folder was lost: false when asked to stop meanwhile.
    bool waitForFolder();
    void dropMonitor();

    std::mutex registration_;
};

#endif
