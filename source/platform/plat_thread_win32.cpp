// Win32 threads and sleep.
#include "platform/plat_thread_start.h"

#include <windows.h>

namespace {

class Win32Controller final : public PlatThreadController {
public:
    explicit Win32Controller(PlatThread* body) : body_(body) {}
    ~Win32Controller() override {
        if (handle_) ::CloseHandle(handle_);
    }

    bool start() {
        handle_ = ::CreateThread(nullptr, 0, &Win32Controller::entry, body_, 0, nullptr);
        return handle_ != nullptr;
    }

    void join(int32_t* status) override {
        if (::WaitForSingleObject(handle_, INFINITE) != WAIT_OBJECT_0) platMergeStatus(status, kPlatErrorThread);
    }

private:
    static DWORD WINAPI entry(void* body) {
        static_cast<PlatThread*>(body)->run();
        return 0;
    }

    PlatThread* body_;
    HANDLE handle_ = nullptr;
};

}  // namespace

PlatThreadController* platThreadCreate(const PlatThreadSetup& setup, int32_t* status) {
    return startController<Win32Controller>(setup, status);
}

void platThreadDestroy(PlatThreadController* controller, int32_t*) { platDelete(controller); }

void platSleep(uint32_t milliseconds, int32_t*) { ::Sleep(milliseconds); }
