// The machine-wide lock between real processes: waiters get it in the order
// they came, a holder that dies hands it on, and whatever a member writes
// into the lock's file never lets two processes hold it.
#ifndef _WIN32
#include "helpers/temp_folder.h"
#include "platform/plat_lock.h"
#include "platform/plat_status.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>

namespace {

constexpr uint32_t kForever = 0xFFFFFFFFu;
const char kName[] = "QorOrderLock";
const char kFileName[] = ".QorOrderLock.lock";

PlatLock* openNamed(const std::string& folder) {
    int32_t status = 0;
    PlatSetup setup = {1, 0, kPlatLockNamed, kName, 0};
    return platLockOpen(setup, &status, folder.c_str());
}

struct Pipe {
    int ends[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(ends), 0); }
    ~Pipe() {
        ::close(ends[0]);
        ::close(ends[1]);
    }
    void put(char byte) const { EXPECT_EQ(::write(ends[1], &byte, 1), 1); }
    char take() const {
        char byte = 0;
        return ::read(ends[0], &byte, 1) == 1 ? byte : 0;
    }
};

// A child process running `body`, whose result is its exit code.
pid_t spawn(const std::function<int()>& body) {
    pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    return child;
}

// The child's exit code, or -1 when it did not end within `seconds` (it
// is killed then).
int finish(pid_t child, int seconds = 20) {
    int code = 0;
    for (int waited = 0; waited < seconds * 100; ++waited) {
        if (::waitpid(child, &code, WNOHANG) == child) return WIFEXITED(code) ? WEXITSTATUS(code) : -1;
        ::usleep(10000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &code, 0);
    return -1;
}

void writeQueueWord(const std::string& path, uint32_t value) {
    int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, &value, sizeof value, 4), static_cast<ssize_t>(sizeof value));
    ::close(fd);
}

}  // namespace

// Waiters queued one after another, timed and untimed, get the lock in
// that order, and a holder that gives it back and asks again at once
// queues behind them instead of taking it back.
TEST(LockOrder, WaitersGetTheLockInTheOrderTheyCame) {
    TempFolder folder;
    PlatLock* lock = openNamed(folder.path());
    int32_t status = 0;
    lock->acquire(kForever, &status);
    ASSERT_EQ(status, 0);
    Pipe ready, order;
    std::vector<pid_t> children;
    for (char id : std::string("1234")) {
        children.push_back(spawn([&, id] {
            PlatLock* mine = openNamed(folder.path());
            int32_t got = 0;
            ready.put('r');
            mine->acquire(id % 2 ? 5000 : kForever, &got);
            order.put(got == 0 ? id : 'x');
            mine->release(&got);
            return got == 0 ? 0 : 1;
        }));
        ASSERT_EQ(ready.take(), 'r');
        ::usleep(200000);  // lets it reach its wait before the next comes
    }
    lock->release(&status);
    lock->acquire(5000, &status);
    order.put('P');
    lock->release(&status);
    for (pid_t child : children) EXPECT_EQ(finish(child), 0);
    std::string seen;
    for (int i = 0; i < 5; ++i) seen += order.take();
    EXPECT_EQ(seen, "1234P");
    platLockClose(lock, nullptr);
}

// The holder dies while others wait, or with nobody waiting: the next
// holder gets the lock with the abandoned warning, and the order works for
// the holders after it.
TEST(LockOrder, AHolderThatDiesHandsTheLockOn) {
    for (const bool waiterQueued : {true, false}) {
        SCOPED_TRACE(waiterQueued ? "a waiter queued" : "nobody waiting");
        TempFolder folder;
        Pipe held;
        pid_t holder = spawn([&] {
            PlatLock* mine = openNamed(folder.path());
            int32_t got = 0;
            mine->acquire(5000, &got);
            held.put(got == 0 ? 'h' : 'x');
            if (!waiterQueued) return 0;  // dies holding it
            ::pause();
            return 0;
        });
        ASSERT_EQ(held.take(), 'h');
        pid_t waiter = spawn([&] {
            PlatLock* mine = openNamed(folder.path());
            int32_t got = 0;
            mine->acquire(waiterQueued ? kForever : 5000, &got);
            if (got != kPlatWarningAbandoned) return 2;
            got = 0;
            mine->release(&got);
            mine->acquire(1000, &got);  // given back properly this time
            mine->release(&got);
            return got == 0 ? 0 : 3;
        });
        if (waiterQueued) {
            ::usleep(200000);
            ::kill(holder, SIGKILL);
        }
        EXPECT_EQ(finish(waiter), 0);
        finish(holder);
        // And the next two in turn.
        PlatLock* lock = openNamed(folder.path());
        int32_t status = 0;
        lock->acquire(1000, &status);
        EXPECT_EQ(status, 0);
        Pipe ready;
        pid_t next = spawn([&] {
            PlatLock* mine = openNamed(folder.path());
            int32_t got = 0;
            ready.put('r');
            mine->acquire(5000, &got);
            mine->release(&got);
            return got == 0 ? 0 : 1;
        });
        ASSERT_EQ(ready.take(), 'r');
        ::usleep(100000);
        lock->release(&status);
        EXPECT_EQ(finish(next), 0);
        platLockClose(lock, nullptr);
    }
}

// Every account that takes the lock may write its file. Whatever stands
// where the waiters queue, or a file cut short, can cost a waiter its
// wait but never gives the lock to a second process, and a try for a free
// lock still gets it.
TEST(LockOrder, WhatAMemberWritesIntoTheQueueNeverGivesTheLockTwice) {
    pid_t sleeper = spawn([] {
        ::pause();
        return 0;
    });
    const struct {
        const char* what;
        std::function<void(const std::string&)> scribble;
        bool waitGetsIt;  // false: a denial of service, which holding the lock could do as well
    } cases[] = {
        {"all ones", [](const std::string& path) { writeQueueWord(path, 0xFFFFFFFFu); }, true},
        {"only the waiters' bit", [](const std::string& path) { writeQueueWord(path, FUTEX_WAITERS); }, true},
        {"only the owner-died bit", [](const std::string& path) { writeQueueWord(path, FUTEX_OWNER_DIED); }, true},
        {"a process that is gone",
         [](const std::string& path) {
             pid_t gone = spawn([] { return 0; });
             finish(gone);
             writeQueueWord(path, static_cast<uint32_t>(gone) | FUTEX_WAITERS);
         },
         true},
        {"a live process that holds nothing",
         [&](const std::string& path) { writeQueueWord(path, static_cast<uint32_t>(sleeper)); }, false},
        {"cut to the marker", [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 1), 0); }, true},
        {"emptied", [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 0), 0); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        std::string path = folder.file(kFileName);
        PlatLock* lock = openNamed(folder.path());
        int32_t status = 0;
        lock->acquire(1000, &status);  // opens the file and its queue
        lock->release(&status);
        ASSERT_EQ(status, 0);
        c.scribble(path);
        Pipe held, done;
        pid_t holder = spawn([&] {
            PlatLock* mine = openNamed(folder.path());
            int32_t got = 0;
            mine->acquire(0, &got);
            held.put(got >= 0 ? 'h' : 'x');
            done.take();
            mine->release(&got);
            return 0;
        });
        ASSERT_EQ(held.take(), 'h');
        for (uint32_t timeout : {0u, 300u}) {
            status = 0;
            lock->acquire(timeout, &status);
            EXPECT_EQ(status, kPlatErrorTimeout) << "held twice, waiting " << timeout << " ms";
            if (status >= 0) lock->release(&status);
        }
        done.put('d');
        EXPECT_EQ(finish(holder), 0);
        status = 0;
        lock->acquire(0, &status);
        EXPECT_GE(status, 0) << "a free lock refused";
        if (status >= 0) lock->release(&status);
        if (c.waitGetsIt) {
            c.scribble(path);
            status = 0;
            lock->acquire(2000, &status);
            EXPECT_GE(status, 0) << "a free lock not had within the wait";
            if (status >= 0) lock->release(&status);
        }
        platLockClose(lock, nullptr);
    }
    ::kill(sleeper, SIGKILL);
    finish(sleeper);
}
#endif
