// POSIX locks.
//
// The named lock is an open-file-description lock on a file in /dev/shm,
// one file per name, combined with an in-process recursive mutex that
// gives it a thread owner (as a Windows mutex has). The kernel drops an
// OFD lock when the holder dies, so a dead holder never blocks the machine;
// unlike classic fcntl locks it is not lost when some other descriptor of
// the file is closed. Because the kernel drops it silently, the holder
// keeps a marker byte in the file set while it holds the lock: a next
// holder who finds it set knows the previous one died and reports the
// abandoned warning, as WAIT_ABANDONED does on Windows.
#include "platform/plat_lock.h"
#include "platform/plat_memory.h"
#include "platform/plat_status.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

timespec deadlineAfter(uint32_t timeoutMs, clockid_t clock = CLOCK_REALTIME) {
    timespec now;
    clock_gettime(clock, &now);
    now.tv_sec += timeoutMs / 1000;
    now.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (now.tv_nsec >= 1000000000L) {
        now.tv_sec += 1;
        now.tv_nsec -= 1000000000L;
    }
    return now;
}

bool expired(const timespec& deadline) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

// Locks a recursive mutex within the time-out; false on time-out.
bool lockMutex(pthread_mutex_t* mutex, uint32_t timeoutMs, int32_t* status) {
    int error;
    if (timeoutMs == kInfinite) {
        error = pthread_mutex_lock(mutex);
    } else if (timeoutMs == 0) {
        error = pthread_mutex_trylock(mutex);
    } else {
        timespec deadline = deadlineAfter(timeoutMs);
        error = pthread_mutex_timedlock(mutex, &deadline);
    }
    if (error == 0) return true;
    platMergeStatus(status, (error == EBUSY || error == ETIMEDOUT) ? kPlatErrorTimeout : kPlatErrorLock);
    return false;
}

void initRecursive(pthread_mutex_t* mutex) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

class RecursiveLock : public PlatLock {
public:
    RecursiveLock() { initRecursive(&mutex_); }
    ~RecursiveLock() override { pthread_mutex_destroy(&mutex_); }

    void acquire(uint32_t timeoutMs, int32_t* status) override { lockMutex(&mutex_, timeoutMs, status); }
    void release(int32_t* status) override {
        if (pthread_mutex_unlock(&mutex_) != 0) platMergeStatus(status, kPlatErrorLock);
    }

private:
    pthread_mutex_t mutex_;
};

class NamedLock final : public PlatLock {
public:
    explicit NamedLock(int fd) : fd_(fd) { initRecursive(&mutex_); }
    ~NamedLock() override {
        ::close(fd_);
        pthread_mutex_destroy(&mutex_);
    }

    void acquire(uint32_t timeoutMs, int32_t* status) override {
        timespec deadline = deadlineAfter(timeoutMs == kInfinite ? 0 : timeoutMs);
        if (!lockMutex(&mutex_, timeoutMs, status)) return;
        if (depth_ == 0) {
            int32_t result = lockFile(timeoutMs, deadline);
            if (result < 0) {
                pthread_mutex_unlock(&mutex_);
                platMergeStatus(status, result);
                return;
            }
            unsigned char marker = 0;
            if (::pread(fd_, &marker, 1, 0) == 1 && marker == 1) platMergeStatus(status, kPlatWarningAbandoned);
            marker = 1;
            (void)::pwrite(fd_, &marker, 1, 0);
            owner_ = pthread_self();
        }
        ++depth_;
    }

    void release(int32_t* status) override {
        // Only the owning thread may give the lock back.
        if (depth_ == 0 || !pthread_equal(owner_, pthread_self())) return platMergeStatus(status, kPlatErrorLock);
        if (--depth_ == 0) {
            unsigned char marker = 0;
            (void)::pwrite(fd_, &marker, 1, 0);
            struct flock unlock = fileRange(F_UNLCK);
            (void)::fcntl(fd_, F_OFD_SETLK, &unlock);
        }
        pthread_mutex_unlock(&mutex_);
    }

private:
    static struct flock fileRange(short type) {
        struct flock range;
        std::memset(&range, 0, sizeof range);
        range.l_type = type;
        range.l_whence = SEEK_SET;
        range.l_start = 0;
        range.l_len = 1;
        return range;
    }

    int32_t lockFile(uint32_t timeoutMs, const timespec& deadline) {
        struct flock range = fileRange(F_WRLCK);
        if (timeoutMs == kInfinite) {
            while (::fcntl(fd_, F_OFD_SETLKW, &range) != 0) {
                if (errno != EINTR) return kPlatErrorLock;
            }
            return 0;
        }
        // The kernel has no timed wait for file locks: poll with a short,
        // growing pause, trying at least once.
        useconds_t pause = 50;
        for (;;) {
            if (::fcntl(fd_, F_OFD_SETLK, &range) == 0) return 0;
            if (errno != EAGAIN && errno != EACCES && errno != EINTR) return kPlatErrorLock;
            if (timeoutMs == 0 || expired(deadline)) return kPlatErrorTimeout;
            ::usleep(pause);
            if (pause < 2000) pause *= 2;
        }
    }

    int fd_;
    pthread_mutex_t mutex_;
    pthread_t owner_{};
    uint32_t depth_ = 0;  // changed only by the thread holding mutex_
};

// Auto-reset signal: a release lets exactly one acquire through.
class Signal final : public PlatLock {
public:
    Signal() {
        pthread_mutex_init(&mutex_, nullptr);
        pthread_condattr_t attributes;
        pthread_condattr_init(&attributes);
        pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
        pthread_cond_init(&condition_, &attributes);
        pthread_condattr_destroy(&attributes);
    }
    ~Signal() override {
        pthread_cond_destroy(&condition_);
        pthread_mutex_destroy(&mutex_);
    }

    void acquire(uint32_t timeoutMs, int32_t* status) override {
        timespec deadline = deadlineAfter(timeoutMs == kInfinite ? 0 : timeoutMs, CLOCK_MONOTONIC);
        pthread_mutex_lock(&mutex_);
        int error = 0;
        while (!signalled_ && error == 0) {
            if (timeoutMs == kInfinite) {
                error = pthread_cond_wait(&condition_, &mutex_);
            } else {
                error = pthread_cond_timedwait(&condition_, &mutex_, &deadline);
            }
        }
        bool got = signalled_;
        signalled_ = false;
        pthread_mutex_unlock(&mutex_);
        if (!got) platMergeStatus(status, error == ETIMEDOUT ? kPlatErrorTimeout : kPlatErrorLock);
    }

    void release(int32_t*) override {
        pthread_mutex_lock(&mutex_);
        signalled_ = true;
        pthread_cond_signal(&condition_);
        pthread_mutex_unlock(&mutex_);
    }

private:
    pthread_mutex_t mutex_;
    pthread_cond_t condition_;
    bool signalled_ = false;
};

// One file per lock name; every user of the machine may open it.
int openLockFileIn(const char* folder, const char* name) {
    char path[512];
    if (std::snprintf(path, sizeof path, "%s/%s.lock", folder, name) >= static_cast<int>(sizeof path)) return -1;
    return ::open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
}

int openLockFile(const char* name) {
    if (std::strchr(name, '/')) return -1;
    // /tmp serves where /dev/shm is missing or closed to this process; the
    // folder is looked at only when the open fails, which is rare.
    int fd = openLockFileIn("/dev/shm", name);
    if (fd < 0 && (errno == ENOENT || ((errno == EACCES || errno == EROFS) && ::access("/dev/shm", W_OK) != 0)))
        fd = openLockFileIn("/tmp", name);
    if (fd < 0) return -1;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    // The umask would keep others out of a file this process created.
    if ((info.st_mode & 0777) != 0666 && info.st_uid == ::geteuid()) (void)::fchmod(fd, 0666);
    return fd;
}

}  // namespace

PlatLock* platLockOpen(const PlatSetup& setup, int32_t* status) {
    PlatLock* lock = nullptr;
    switch (setup.kind) {
        case kPlatLockNamed: {
            if (!setup.name || !*setup.name) break;
            int fd = openLockFile(setup.name);
            if (fd < 0) break;
            lock = platNew<NamedLock>(fd);
            if (!lock) ::close(fd);
            break;
        }
        case kPlatLockUnnamed:
            lock = platNew<RecursiveLock>();
            break;
        case kPlatLockSignal:
            lock = platNew<Signal>();
            break;
        default:
            break;
    }
    if (!lock) platMergeStatus(status, kPlatErrorLock);
    return lock;
}

void platLockClose(PlatLock* lock, int32_t*) { platDelete(lock); }
