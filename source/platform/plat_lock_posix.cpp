// POSIX locks.
//
// The named lock is an open-file-description lock on a file in the folder
// it protects, combined with an in-process recursive mutex that gives it a
// thread owner (as a Windows mutex has). In that folder only the installer
// and the configuration group may create or remove files, so nobody else
// can plant, split or remove the lock; a world-writable folder such as
// /dev/shm would let anyone do all three, and with fs.protected_regular its
// O_CREAT opens refuse other users' files even to root. The kernel drops an
// OFD lock when the holder dies, so a dead holder never blocks the machine;
// unlike classic fcntl locks it is not lost when some other descriptor of
// the file is closed. Because the kernel drops it silently, the holder
// keeps a marker byte in the file set while it holds the lock: a next
// holder who finds it set knows the previous one died and reports the
// abandoned warning, as WAIT_ABANDONED does on Windows. Waiters take their
// turns in the order of the queue kept beside the marker (lock_queue_posix.h),
// which also gives the timed wait a sleep in the kernel.
#include "platform/plat_lock.h"
#include "platform/lock_queue_posix.h"
#include "platform/lock_file_name.h"
#include "platform/plat_log.h"
#include "platform/plat_memory.h"
#include "platform/plat_status.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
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

void logRefusal(const char* path, const char* reason, int error) {
    platLogEvent("platlock", "", 10, "", "configuration lock file %s: %s (%s)\n", path, reason,
                 error ? std::strerror(error) : "not a regular file");
}

// Why an open file at the lock's name is not the lock's own file, or null
// when it is: taking the lock writes the marker into it, so a second link
// (to gpib.ini, or to another account's file) makes it someone else's.
// Its contents decide nothing: every account may write the file, and a
// byte written there must not lock the others out.
const char* notOwnLockFile(const struct stat& info) {
    if (!S_ISREG(info.st_mode)) return "is not a regular file, refused";
    if (info.st_nlink != 1) return "has more than one link (it may be another file's), refused";
    return nullptr;
}

void logForeign(const char* path, const char* reason) {
    platLogEvent("platlock", "", 10, "", "configuration lock file %s: %s\n", path, reason);
}

// Whether the folder that holds `path` is on a read-only mount: then
// nobody can put a new gpib.ini there. A lock file alone on a read-only
// mount (a read-only bind mount of it) proves nothing of the kind.
bool folderIsReadOnly(const char* path) {
    std::string folder(path, std::strrchr(path, '/') ? std::strrchr(path, '/') - path : 0);
    struct statvfs info;
    return ::statvfs(folder.empty() ? "/" : folder.c_str(), &info) == 0 && (info.f_flag & ST_RDONLY);
}

constexpr int kFolderReadOnly = -2;
constexpr int kFolderMissing = -3;

// Opens the lock file at `path`, creating it when it is missing; -1 with
// a log line naming the reason when it cannot be had, kFolderReadOnly when
// its folder is on a read-only file system, kFolderMissing when there is
// no folder to hold it. Never follows a link, never blocks on a FIFO or
// device, never takes over another file type.
int openLockFile(const char* path) {
    constexpr int kFlags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    // An existing file is opened without O_CREAT: with fs.protected_regular
    // the kernel refuses O_CREAT opens of another user's file in a sticky
    // folder, even to root. A creation that loses the race opens the
    // winner's file, and one removed in between is made again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        int fd = ::open(path, kFlags);
        bool created = false;
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(path, kFlags | O_CREAT | O_EXCL, 0600);
            if (fd < 0 && errno == EEXIST) continue;
            created = true;
        }
        if (fd < 0) {
            int error = errno;
            if (error == EROFS) {
                if (folderIsReadOnly(path)) return kFolderReadOnly;
                logRefusal(path,
                           "is read-only while its folder can be written, so others could commit unseen; refused",
                           error);
                return -1;
            }
            if (error == ELOOP) {
                logRefusal(path, "is a symbolic link, refused", error);
            } else if (error == EISDIR) {
                logRefusal(path, "is a folder, refused", error);
            } else if (created && error == ENOENT) {
                logRefusal(path, "cannot be created: the configuration folder is missing", error);
                return kFolderMissing;
            } else if (created && (error == EACCES || error == EPERM)) {
                logRefusal(path, "cannot be created by this account; qor488cfg init creates it", error);
            } else {
                logRefusal(path, "cannot be opened", error);
            }
            return -1;
        }
        struct stat info;
        if (::fstat(fd, &info) != 0) {
            logRefusal(path, "cannot be examined", errno);
            ::close(fd);
            return -1;
        }
        if (const char* reason = notOwnLockFile(info)) {
            logForeign(path, reason);
            ::close(fd);
            return -1;
        }
        // Every account that reads the configuration takes this lock,
        // whatever the umask of its creator.
        if (created) (void)::fchmod(fd, 0666);
        return fd;
    }
    logRefusal(path, "keeps vanishing while it is opened", ENOENT);
    return -1;
}

class NamedLock final : public PlatLock {
public:
    explicit NamedLock(const char* path) {
        std::snprintf(path_, sizeof path_, "%s", path);
        initRecursive(&mutex_);
    }
    ~NamedLock() override {
        queue_.close();
        if (fd_ >= 0) ::close(fd_);
        pthread_mutex_destroy(&mutex_);
    }

    void acquire(uint32_t timeoutMs, int32_t* status) override {
        timespec deadline = deadlineAfter(timeoutMs == kInfinite ? 0 : timeoutMs);
        if (!lockMutex(&mutex_, timeoutMs, status)) return;
        if (depth_ == 0) {
            int32_t result = lockNamedFile(timeoutMs, deadline);
            if (result < 0) {
                pthread_mutex_unlock(&mutex_);
                platMergeStatus(status, result);
                return;
            }
            if (!readOnly_) {
                unsigned char marker = 0;
                if (::pread(fd_, &marker, 1, 0) == 1 && marker == 1) platMergeStatus(status, kPlatWarningAbandoned);
                writeMarker(1);
            }
            owner_ = pthread_self();
        }
        ++depth_;
    }

    bool stillGuards() const override {
        return depth_ == 0 || readOnly_ || fd_ < 0 || heldFileState() == Held::Named;
    }

    void release(int32_t* status) override {
        // Only the owning thread may give the lock back.
        if (depth_ == 0 || !pthread_equal(owner_, pthread_self())) return platMergeStatus(status, kPlatErrorLock);
        if (--depth_ == 0 && !readOnly_) {
            struct stat held;
            // A link made to the file while it was held would carry the write.
            if (::fstat(fd_, &held) == 0 && !notOwnLockFile(held)) writeMarker(0);
            unlockFile();
            queue_.leave();
        }
        pthread_mutex_unlock(&mutex_);
    }

private:
    // A marker that did not reach the file costs the next holder only the
    // abandoned-lock warning (or gives it one too many), never the lock.
    void writeMarker(unsigned char value) {
        [[maybe_unused]] ssize_t written = ::pwrite(fd_, &value, 1, 0);
    }

    static struct flock fileRange(short type) {
        struct flock range;
        std::memset(&range, 0, sizeof range);
        range.l_type = type;
        range.l_whence = SEEK_SET;
        range.l_start = 0;
        range.l_len = 1;
        return range;
    }

    void unlockFile() {
        struct flock unlock = fileRange(F_UNLCK);
        (void)::fcntl(fd_, F_OFD_SETLK, &unlock);
    }

    enum class Held { Named, Replaced, Foreign };

    // Whether the path still names the file whose lock is held: a file
    // removed or replaced while this process waited for it no longer
    // guards anything, and the next process would lock the new one. A
    // link added to the held file since it was opened makes it another
    // file's too: the marker is never written into it.
    Held heldFileState() const {
        struct stat held, named;
        if (::fstat(fd_, &held) != 0 || ::lstat(path_, &named) != 0 || held.st_dev != named.st_dev ||
            held.st_ino != named.st_ino)
            return Held::Replaced;
        if (const char* reason = notOwnLockFile(held)) {
            logForeign(path_, reason);
            return Held::Foreign;
        }
        return Held::Named;
    }

    // Locks the file the path names now; opened on first use, so that a
    // folder missing at start-up only fails the acquires until it exists.
    // In a folder on a read-only file system nobody can commit, so there is
    // nobody to exclude: the in-process lock is all it takes.
    int32_t lockNamedFile(uint32_t timeoutMs, const timespec& deadline) {
        for (;;) {
            if (fd_ < 0) {
                int opened = openLockFile(path_);
                readOnly_ = opened == kFolderReadOnly;
                if (readOnly_) return 0;
                // Not a fault of the lock: the folder it guards is not there.
                if (opened == kFolderMissing) return kPlatErrorNotFound;
                if (opened < 0) return kPlatErrorLock;
                fd_ = opened;
                queue_.open(fd_);
            }
            int32_t result = lockFile(timeoutMs, deadline);
            if (result < 0) return result;
            Held state = heldFileState();
            if (state == Held::Named) return 0;
            unlockFile();
            queue_.close();
            ::close(fd_);
            fd_ = -1;
            if (state == Held::Foreign) return kPlatErrorLock;
        }
    }

    // The turn first, then the OFD lock, which the turn's holder finds
    // free unless somebody outside the order took it: then it waits for it
    // as if there were no queue.
    int32_t lockFile(uint32_t timeoutMs, const timespec& deadline) {
        LockQueue::Turn turn = queue_.wait(timeoutMs == kInfinite, timeoutMs == 0, deadline);
        if (turn == LockQueue::Turn::TimedOut) return kPlatErrorTimeout;
        int32_t result = takeFileLock(timeoutMs, deadline);
        if (result < 0) {
            queue_.leave();
            return result;
        }
        if (turn == LockQueue::Turn::Stale) queue_.repair();
        return 0;
    }

    int32_t takeFileLock(uint32_t timeoutMs, const timespec& deadline) {
        struct flock range = fileRange(F_WRLCK);
        if (timeoutMs == kInfinite) {
            while (::fcntl(fd_, F_OFD_SETLKW, &range) != 0) {
                if (errno != EINTR) return kPlatErrorLock;
            }
            return 0;
        }
        // The kernel has no timed wait for file locks: out of the queue's
        // order, poll with a short, growing pause, trying at least once.
        useconds_t pause = 50;
        for (;;) {
            if (::fcntl(fd_, F_OFD_SETLK, &range) == 0) return 0;
            if (errno != EAGAIN && errno != EACCES && errno != EINTR) return kPlatErrorLock;
            if (timeoutMs == 0 || expired(deadline)) return kPlatErrorTimeout;
            ::usleep(pause);
            if (pause < 2000) pause *= 2;
        }
    }

    char path_[PATH_MAX];
    int fd_ = -1;            // changed only by the thread holding mutex_
    bool readOnly_ = false;  // the same; looked at again on every outermost acquire
    LockQueue queue_;        // the same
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

}  // namespace

// The lock file's path: a hidden name in the folder it protects.
bool platNamedLockFilePath(const char* folder, const char* name, char* path, size_t size) {
    if (!folder || !*folder || !name || !*name || std::strchr(name, '/')) return false;
    int length = std::snprintf(path, size, "%s/%s%s%s", folder, kLockFilePrefix, name, kLockFileSuffix);
    return length > 0 && static_cast<size_t>(length) < size;
}

PlatLock* platLockOpen(const PlatSetup& setup, int32_t* status, const char* lockFolder) {
    PlatLock* lock = nullptr;
    switch (setup.kind) {
        case kPlatLockNamed: {
            char path[PATH_MAX];
            if (platNamedLockFilePath(lockFolder, setup.name, path, sizeof path)) lock = platNew<NamedLock>(path);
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

bool platIsNamedLockFile(const char* entryName) {
    size_t length = std::strlen(entryName);
    size_t prefix = sizeof kLockFilePrefix - 1, suffix = sizeof kLockFileSuffix - 1;
    return length > prefix + suffix && std::strncmp(entryName, kLockFilePrefix, prefix) == 0 &&
           std::strcmp(entryName + length - suffix, kLockFileSuffix) == 0;
}
