// Locks and signals: a machine-wide named lock, an in-process recursive
// lock, and the one-shot start signal between two threads.
#ifndef QOR488CONFIG_PLATFORM_PLAT_LOCK_H
#define QOR488CONFIG_PLATFORM_PLAT_LOCK_H

#include <cstddef>
#include <cstdint>

constexpr uint32_t kPlatLockUnnamed = 0;
constexpr uint32_t kPlatLockSignal = 12;
constexpr uint32_t kPlatLockNamed = 0x1000d;

struct PlatSetup {
    uint32_t one;
    uint32_t word;
    uint32_t kind;
    const char* name;
    uint64_t zero;
};

class PlatLock {
public:
    virtual ~PlatLock() = default;
    // 0 tries once; 0xFFFFFFFF waits without limit. On return the status is
    // non-negative when held (or signalled), negative on time-out or failure.
    virtual void acquire(uint32_t timeoutMs, int32_t* status) = 0;
    // Undoes one acquire of the calling thread, or signals a waiter.
    virtual void release(int32_t* status) = 0;
    // For the holder, just before it publishes what the lock guards: false
    // when the lock's file was removed or replaced since it was taken (a
    // process that came later holds the lock of the new one, so the hold no
    // longer excludes anybody). Locks the kernel names are never replaced.
    virtual bool stillGuards() const { return true; }
};

// A named lock protects the folder given: where the system keeps named locks
// as files (POSIX) its file lives there, beside what it guards, so that
// only accounts that may change the folder can create, remove or replace
// it; where the kernel keeps them (Windows) the folder is not used.
PlatLock* platLockOpen(const PlatSetup& setup, int32_t* status, const char* lockFolder = nullptr);
// Whether an entry of a folder is the file of a named lock, whose changes
// (taking the lock writes to it) are not changes of the folder's contents.
bool platIsNamedLockFile(const char* entryName);
void platLockClose(PlatLock* lock, int32_t* status);
// The file that a named lock of `name` keeps in `folder`, where the system
// keeps one (POSIX); false where it keeps none or the path does not fit.
bool platNamedLockFilePath(const char* folder, const char* name, char* path, size_t size);

#endif
