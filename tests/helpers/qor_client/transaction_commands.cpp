// The lock and transactions under it, one at a time or until killed.
#include "commands.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// lock [TIMEOUT]
void lock(const Args& a) {
    int32_t status = 0;
    if (a.size() > 1) {
        EXPORT(qor488config_LockQor488ConfigWithTimeout)(static_cast<uint32_t>(a.unsignedNum(1)), &status);
    } else {
        EXPORT(qor488config_LockQor488Config)(&status);
    }
    emit(withStatus("lock", status));
}

void unlock(const Args&) {
    EXPORT(qor488config_UnlockQor488Config)();
    emit("unlock");
}

// hold MS: take the lock, say so, keep it
void hold(const Args& a) {
    int32_t status = 0;
    EXPORT(qor488config_LockQor488Config)(&status);
    emit(withStatus("held", status));
    std::this_thread::sleep_for(std::chrono::milliseconds(a.num(1)));
    EXPORT(qor488config_UnlockQor488Config)();
    emit("released");
}

// busy MS TIMES: take the lock, keep it MS, give it back; TIMES rounds
void busy(const Args& a) {
    for (long i = 0; i < a.num(2); ++i) {
        int32_t status = 0;
        EXPORT(qor488config_LockQor488Config)(&status);
        std::this_thread::sleep_for(std::chrono::milliseconds(a.num(1)));
        EXPORT(qor488config_UnlockQor488Config)();
    }
    emit("busy done");
}

// Board `board`'s name counts the transactions that went through. A
// committer waits at most 10 s and goes on past a killed holder.
int32_t countOnce(uint8_t board, bool committer, long& value) {
    int32_t status = 0;
    if (committer) {
        EXPORT(qor488config_LockQor488ConfigWithTimeout)(10000, &status);
        if (status > 0) status = 0;  // taken over from a killed holder
    } else {
        EXPORT(qor488config_LockQor488Config)(&status);
    }
    tBoardConfig b;
    EXPORT(qor488config_LoadBoard)(board, 0, &b, &status);
    value = std::strtol(b.boardName, nullptr, 10) + 1;
    std::snprintf(b.boardName, sizeof b.boardName, "%ld", value);
    EXPORT(qor488config_SaveBoard)(&b, 2, &status);
    EXPORT(qor488config_CommitChanges)(&status);
    EXPORT(qor488config_UnlockQor488Config)();
    return status;
}

// counter BOARD TIMES: the read-modify-write transaction
void counter(const Args& a) {
    int32_t status = 0;
    long value = 0;
    for (long i = 0; i < a.num(2) && status == 0; ++i)
        status = countOnce(static_cast<uint8_t>(a.num(1)), false, value);
    emit(withStatus("counter", status));
}

// committer BOARD: counter transactions until killed
void committer(const Args& a) {
    for (;;) {
        long value = 0;
        int32_t status = countOnce(static_cast<uint8_t>(a.num(1)), true, value);
        emit(status == 0 ? "committed " + std::to_string(value) : withStatus("committer", status));
        if (status != 0) return;
    }
}

// strays N: a holder's N lock/load/unlock rounds against stray unlocks
void strays(const Args& a) {
    std::atomic<bool> done{false};
    std::atomic<long> unlocks{0};
    std::thread stray([&] {
        while (!done) {
            EXPORT(qor488config_UnlockQor488Config)();
            ++unlocks;
        }
    });
    long failures = 0, rounds = a.num(1);
    for (long i = 0; i < rounds; ++i) {
        int32_t s = 0;
        EXPORT(qor488config_LockQor488Config)(&s);
        tBoardConfig b;
        EXPORT(qor488config_LoadBoard)(0, 0, &b, &s);
        if (s != 0) ++failures;
        EXPORT(qor488config_UnlockQor488Config)();
    }
    done = true;
    stray.join();
    emit("strays rounds=" + std::to_string(rounds) + " failures=" + std::to_string(failures) +
         (unlocks > 0 ? " unlocks=some" : " unlocks=none"));
}

}  // namespace

const std::vector<ClientCommand> transactionCommands = {
    {"lock", lock},       {"unlock", unlock},       {"hold", hold},
    {"counter", counter}, {"committer", committer}, {"strays", strays},
    {"busy", busy},
};
