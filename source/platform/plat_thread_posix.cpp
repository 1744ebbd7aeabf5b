// POSIX threads and sleep.
#include "platform/plat_thread_start.h"

#include <cerrno>
#include <ctime>
#include <pthread.h>

namespace {

class PosixController final : public PlatThreadController {
public:
    explicit PosixController(PlatThread* body) : body_(body) {}

    // The thread gets the body itself, so that it never touches a controller
    // that was destroyed without a join.
    bool start() { return pthread_create(&thread_, nullptr, &PosixController::entry, body_) == 0; }

    void join(int32_t* status) override {
        if (joined_) return;
        if (pthread_join(thread_, nullptr) != 0) return platMergeStatus(status, kPlatErrorThread);
        joined_ = true;
    }

    // A thread's end needs no lock that dlclose holds: a full join is safe.
    void joinAtUnload(int32_t* status) override { join(status); }

    ~PosixController() override {
        // A thread that was never joined must not be left joinable.
        if (!joined_) pthread_detach(thread_);
    }

private:
    static void* entry(void* body) {
        static_cast<PlatThread*>(body)->run();
        return nullptr;
    }

    PlatThread* body_;
    pthread_t thread_{};
    bool joined_ = false;
};

}  // namespace

PlatThreadController* platThreadCreate(const PlatThreadSetup& setup, int32_t* status) {
    return startController<PosixController>(setup, status);
}

void platThreadDestroy(PlatThreadController* controller, int32_t*) { platDelete(controller); }

void platSleep(uint32_t milliseconds, int32_t*) {
    timespec pause{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}
