// Win32 threads and sleep.
#include "platform/plat_thread_start.h"

#include <windows.h>

namespace {

// Parked threads wait on this event, which nothing signals; it stays open
// because a thread may still be waiting on it when the module is gone.
HANDLE parkEvent() {
    static HANDLE park = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    return park;
}

// The thread signals the end of its body and parks in one call that does
// not come back: its exit arrives as an APC that is ExitThread itself. An
// unload, which cannot wait for a thread's end under the loader lock, waits
// for that signal instead, and no instruction of this module runs after it.
class Win32Controller final : public PlatThreadController {
public:
    explicit Win32Controller(PlatThread* body) : body_(body) {}
    ~Win32Controller() override {
        if (!handle_) {
            if (done_) ::CloseHandle(done_);
            return;
        }
        // Never joined: the thread ends after its body, and keeps the event
        // it still signals. Once signalled, the event is no longer needed.
        if (!exitQueued_) {
            queueExit();
        } else {
            ::CloseHandle(done_);
        }
        ::CloseHandle(handle_);
    }

    bool start() {
        done_ = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
        park_ = parkEvent();
        if (!done_ || !park_) return false;
        handle_ = ::CreateThread(nullptr, 0, &Win32Controller::entry, this, 0, nullptr);
        return handle_ != nullptr;
    }

    void join(int32_t* status) override {
        joinAtUnload(status);
        if (::WaitForSingleObject(handle_, INFINITE) != WAIT_OBJECT_0) platMergeStatus(status, kPlatErrorThread);
    }

    void joinAtUnload(int32_t* status) override {
        if (exitQueued_) return;
        // The thread's own handle too: at process exit the thread is gone
        // without having signalled.
        HANDLE either[2] = {done_, handle_};
        if (::WaitForMultipleObjects(2, either, FALSE, INFINITE) >= WAIT_OBJECT_0 + 2)
            platMergeStatus(status, kPlatErrorThread);
        queueExit();
    }

private:
    static DWORD WINAPI entry(void* self) {
        auto* controller = static_cast<Win32Controller*>(self);
        HANDLE done = controller->done_, park = controller->park_;
        controller->body_->run();
        ::SignalObjectAndWait(done, park, INFINITE, TRUE);
        return 0;  // only when some other APC woke the park
    }

    void queueExit() {
        auto exitThread = reinterpret_cast<PAPCFUNC>(reinterpret_cast<void (*)()>(&::ExitThread));
        (void)::QueueUserAPC(exitThread, handle_, 0);
        exitQueued_ = true;
    }

    PlatThread* body_;
    HANDLE handle_ = nullptr;
    HANDLE done_ = nullptr;
    HANDLE park_ = nullptr;
    bool exitQueued_ = false;
};

}  // namespace

PlatThreadController* platThreadCreate(const PlatThreadSetup& setup, int32_t* status) {
    return startController<Win32Controller>(setup, status);
}

void platThreadDestroy(PlatThreadController* controller, int32_t*) { platDelete(controller); }

void platSleep(uint32_t milliseconds, int32_t*) { ::Sleep(milliseconds); }
