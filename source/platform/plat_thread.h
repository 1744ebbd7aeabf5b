// Threads: an object whose body runs on a new thread, and its controller.
#ifndef QOR488CONFIG_PLATFORM_PLAT_THREAD_H
#define QOR488CONFIG_PLATFORM_PLAT_THREAD_H

#include <cstdint>

class PlatThread {
public:
    virtual ~PlatThread() = default;
    virtual int32_t run() = 0;
};

class PlatThreadController {
public:
    virtual ~PlatThreadController() = default;
    // Returns once the body has returned and the thread has ended.
    virtual void join(int32_t* status) = 0;
    // For a module's unload, where the loader lets no thread end until the
    // unload is over (Windows): returns once the body has returned, and
    // the thread runs none of the module's code after that. The
    // controller may be destroyed then; the module may be unmapped.
    virtual void joinAtUnload(int32_t* status) = 0;
};

struct PlatThreadSetup {
    uint32_t one;
    PlatThread* thread;
    uint64_t zero1;
    uint64_t zero2;
};

PlatThreadController* platThreadCreate(const PlatThreadSetup& setup, int32_t* status);
void platThreadDestroy(PlatThreadController* controller, int32_t* status);
void platSleep(uint32_t milliseconds, int32_t* status);

#endif
