// The order in which processes get a named lock, and the timed wait for it.
//
// The OFD lock on the lock file decides who holds the lock; this queue only
// orders the waiters and lets them sleep in the kernel until their turn or
// their time-out. It is a priority-inheriting futex word kept in the lock
// file itself (after the marker byte), mapped shared: the kernel queues its
// waiters first come first served, hands it straight to the first waiter on
// release (no barging by the releaser), takes a waiter that timed out or
// died out of the queue, and hands the word on when its owner dies.
//
// Every account that may take the lock may write that file, so the word is
// untrusted: it is touched only through the futex calls and pread/pwrite,
// never through the mapping (a file truncated under it then gives EFAULT,
// not a SIGBUS), and whatever it holds can at worst delay a waiter. A turn
// never grants the lock: its holder still takes the OFD lock, and when that
// is taken by somebody outside the order it waits for it as before.
#ifndef QOR488CONFIG_PLATFORM_LOCK_QUEUE_POSIX_H
#define QOR488CONFIG_PLATFORM_LOCK_QUEUE_POSIX_H

#include <cstdint>
#include <ctime>

class LockQueue {
public:
    // What a wait gave the calling thread.
    enum class Turn {
        Mine,       // its turn: the OFD lock is free unless taken out of order
        TimedOut,   // the time ran out first
        Stale,      // the word names an owner that is gone or holds nothing
        Unordered,  // no usable queue: take the OFD lock by its own wait
    };

    LockQueue() = default;
    ~LockQueue() { close(); }
    LockQueue(const LockQueue&) = delete;
    LockQueue& operator=(const LockQueue&) = delete;

    // Maps the queue word of the lock file `fd` (held open by the caller,
    // growing the file to hold it). Without it every wait is Unordered.
    void open(int fd);
    void close();

    // Waits for the turn until `deadline` (CLOCK_REALTIME); `infinite`
    // ignores the deadline, `tryOnce` does not wait.
    Turn wait(bool infinite, bool tryOnce, const timespec& deadline);
    // After a Stale wait, by the holder of the OFD lock only: clears the
    // stale owner and takes the turn, when nobody changed it meanwhile.
    void repair();
    // Gives the turn to the next waiter; nothing when the thread has none.
    void leave();
    bool holdsTurn() const { return held_; }

private:
    bool readWord(uint32_t* value) const;
    bool ownerLooksGone(uint32_t word) const;

    int fd_ = -1;
    uint32_t* word_ = nullptr;  // kernel use only, see above
    void* mapping_ = nullptr;
    bool held_ = false;
    uint32_t staleWord_ = 0;
};

#endif
