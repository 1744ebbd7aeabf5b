// The named lock's wait queue: a priority-inheriting futex word in the
// lock file (see lock_queue_posix.h for why it can order but never grant).
#include "platform/lock_queue_posix.h"
#include "platform/lock_file_name.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Byte 0 is the marker and the OFD lock's range; the word follows, aligned.
constexpr off_t kWordOffset = kLockQueueWordOffset;
constexpr off_t kFileSizeNeeded = kLockFileSize;
static_assert(kLockFileSize == kLockQueueWordOffset + sizeof(uint32_t), "the word ends the file");
// A waiter that had no turn for this long asks whether its owner holds
// the lock at all (an owner whose thread id was reused holds nothing, and
// the kernel would wait for it forever). Longer than any real hold, so a
// waiting process stays asleep.
constexpr time_t kLivenessSeconds = 10;
// The owner-exiting answer is transient; a word that keeps giving it is
// scribbled on, and the OFD lock's own wait takes over.
constexpr int kExitingRetries = 1000;

long futexCall(uint32_t* word, int operation, const timespec* deadline) {
    return ::syscall(SYS_futex, word, operation, 0, deadline, nullptr, 0);
}

bool earlier(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The end of the next sleep: the caller's deadline, or the liveness check
// when that comes first.
timespec sliceEnd(bool infinite, const timespec& deadline) {
    timespec check;
    clock_gettime(CLOCK_REALTIME, &check);
    check.tv_sec += kLivenessSeconds;
    return infinite || earlier(check, deadline) ? check : deadline;
}

}  // namespace

void LockQueue::open(int fd) {
    close();
    struct stat info;
    if (::fstat(fd, &info) != 0) return;
    // A lock file of an earlier version holds the marker alone.
    if (info.st_size < kFileSizeNeeded && ::ftruncate(fd, kFileSizeNeeded) != 0) return;
    long page = ::sysconf(_SC_PAGESIZE);
    void* mapping = ::mmap(nullptr, static_cast<size_t>(page), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapping == MAP_FAILED) return;
    mapping_ = mapping;
    word_ = reinterpret_cast<uint32_t*>(static_cast<char*>(mapping) + kWordOffset);
    fd_ = fd;
}

void LockQueue::close() {
    leave();
    if (mapping_) ::munmap(mapping_, static_cast<size_t>(::sysconf(_SC_PAGESIZE)));
    mapping_ = nullptr;
    word_ = nullptr;
    fd_ = -1;
}

bool LockQueue::readWord(uint32_t* value) const {
    return ::pread(fd_, value, sizeof *value, kWordOffset) == static_cast<ssize_t>(sizeof *value);
}

// Whether nobody holds the OFD lock: an owner of the word that holds
// nothing for a whole liveness period is not coming back.
bool LockQueue::ownerLooksGone(uint32_t word) const {
    if ((word & FUTEX_TID_MASK) == 0) return false;
    struct flock range;
    std::memset(&range, 0, sizeof range);
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_len = 1;
    return ::fcntl(fd_, F_OFD_GETLK, &range) == 0 && range.l_type == F_UNLCK;
}

LockQueue::Turn LockQueue::wait(bool infinite, bool tryOnce, const timespec& deadline) {
    if (!word_ || held_) return Turn::Unordered;
    if (tryOnce) {
        if (futexCall(word_, FUTEX_TRYLOCK_PI, nullptr) == 0) {
            held_ = true;
            return Turn::Mine;
        }
        // Busy, or odd: the OFD lock's own try decides.
        return Turn::Unordered;
    }
    // A free word has nobody queued (a release hands it straight on), so
    // taking it at once passes nobody.
    if (futexCall(word_, FUTEX_TRYLOCK_PI, nullptr) == 0) {
        held_ = true;
        return Turn::Mine;
    }
    int exiting = 0;
    for (;;) {
        timespec until = sliceEnd(infinite, deadline);
        uint32_t before = 0;
        bool known = readWord(&before);
        if (futexCall(word_, FUTEX_LOCK_PI, &until) == 0) {
            held_ = true;
            return Turn::Mine;
        }
        switch (errno) {
            case ETIMEDOUT: {
                if (!infinite && !earlier(until, deadline)) return Turn::TimedOut;
                uint32_t after = 0;
                if (known && readWord(&after) && ((after ^ before) & FUTEX_TID_MASK) == 0 && ownerLooksGone(after)) {
                    staleWord_ = after;
                    return Turn::Stale;
                }
                continue;
            }
            case EINTR:
                continue;
            case EAGAIN:
                if (++exiting < kExitingRetries) continue;
                return Turn::Unordered;
            case ESRCH:    // its owner died with nobody waiting
            case EDEADLK:  // it names this very thread, which does not hold it
                if (!readWord(&staleWord_)) return Turn::Unordered;
                return Turn::Stale;
            default:  // EFAULT (file cut short), EINVAL (scribbled), ENOSYS
                return Turn::Unordered;
        }
    }
}

void LockQueue::repair() {
    uint32_t now = 0;
    if (!word_ || held_ || !readWord(&now) || ((now ^ staleWord_) & FUTEX_TID_MASK) != 0) return;
    const uint32_t cleared = 0;
    if (::pwrite(fd_, &cleared, sizeof cleared, kWordOffset) != static_cast<ssize_t>(sizeof cleared)) return;
    // Never waits: whoever took the word meanwhile waits for our OFD lock.
    if (futexCall(word_, FUTEX_TRYLOCK_PI, nullptr) == 0) held_ = true;
}

void LockQueue::leave() {
    if (!held_) return;
    held_ = false;
    // Refused (EPERM) only when somebody overwrote the word: nothing to give.
    (void)futexCall(word_, FUTEX_UNLOCK_PI, nullptr);
}
