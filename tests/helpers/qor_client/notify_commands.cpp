// Change notification, the library's unload under a settling worker, the
// waits that line a client up with others, and what the process's standard
// descriptors are.
#include "commands.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// The change callback: counts its calls and checks the context it gets.
int contextMarker = 0;
std::atomic<int> callbackCalls{0};
std::atomic<bool> contextSeen{true};

void countingCallback(void* context) {
    if (context != &contextMarker) contextSeen = false;
    emit("callback " + std::to_string(++callbackCalls));
}

// A callback that tries to register from inside the callback.
void reentrantCallback(void*) {
    int32_t status = 0;
    EXPORT(qor488config_RegisterForChangeNotification)(countingCallback, &contextMarker, &status);
    emit("reentrant " + std::to_string(status));
}

std::string callbackName(ChangeCallback callback) {
    if (!callback) return "none";
    if (callback == countingCallback) return "counting";
    return callback == reentrantCallback ? "reentrant" : "other";
}

long millisecondsSince(std::chrono::steady_clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// register, reentrant, unregister
void registerCallback(const Args& a) {
    int32_t status = 0;
    ChangeCallback wanted = a.name() == "register"    ? countingCallback
                            : a.name() == "reentrant" ? reentrantCallback
                                                      : nullptr;
    auto start = std::chrono::steady_clock::now();
    ChangeCallback previous =
        EXPORT(qor488config_RegisterForChangeNotification)(wanted, wanted ? &contextMarker : nullptr, &status);
    long tookMs = millisecondsSince(start);
    std::string rest = callbackName(previous);
    if (!wanted) {
        rest += " calls=" + std::to_string(callbackCalls.load()) + " context=" + (contextSeen ? "ok" : "bad") +
                " took=" + std::to_string(tookMs);
    }
    emit(withStatus(a.name(), status, rest));
}

// flicker N: register and unregister N times
void flicker(const Args& a) {
    int32_t status = 0;
    long done = 0;
    for (; done < a.num(1) && status == 0; ++done) {
        EXPORT(qor488config_RegisterForChangeNotification)(countingCallback, &contextMarker, &status);
        EXPORT(qor488config_RegisterForChangeNotification)(nullptr, nullptr, &status);
    }
    emit(withStatus("flicker", status, std::to_string(done)));
}

// unloadloop ROUNDS: load, register (every other round), commit, unload
void unloadLoop(const Args& a) {
    long rounds = a.num(1), slowestMs = 0, notFree = 0, failed = 0, stayed = 0;
    // ThreadSanitizer's runtime starts a thread of its own with the
    // process's first one: let it exist before the count.
    std::thread([] {}).join();
    int threadsBefore = threadCount();
    closeLibrary();
    for (long r = 0; r < rounds; ++r) {
        if (!openLibrary()) {
            emit("unloadloop load failed in round " + std::to_string(r));
            std::exit(5);
        }
        int32_t s = 0;
        if (r % 2 == 0) {
            EXPORT(qor488config_RegisterForChangeNotification)(countingCallback, &contextMarker, &s);
            if (s != 0) ++failed;
        }
        // The lock is free after the last unload; the commit wakes the
        // worker, which is settling when the unload comes.
        s = 0;
        EXPORT(qor488config_LockQor488ConfigWithTimeout)(0, &s);
        if (s != 0) ++notFree;
        tBoardConfig b;
        EXPORT(qor488config_LoadBoard)(2, 0, &b, &s);
        std::snprintf(b.boardName, sizeof b.boardName, "round%ld", r);
        EXPORT(qor488config_SaveBoard)(&b, 2, &s);
        EXPORT(qor488config_CommitChanges)(&s);
        EXPORT(qor488config_UnlockQor488Config)();
        if (s != 0) ++failed;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        auto start = std::chrono::steady_clock::now();
        closeLibrary();
        long tookMs = millisecondsSince(start);
        if (tookMs > slowestMs) slowestMs = tookMs;
        // A library kept mapped (sanitizer builds keep them) has no
        // unload to test: its worker simply goes on.
        if (libraryStillMapped()) {
            ++stayed;
            rounds = r + 1;
        }
    }
    if (!openLibrary()) std::exit(5);
    // Workers leave once the unload is over: give the last one a moment.
    for (int i = 0; i < 200 && threadCount() > threadsBefore; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    emit("unloadloop rounds=" + std::to_string(rounds) + " slowest=" + std::to_string(slowestMs) +
         "ms notfree=" + std::to_string(notFree) + " failed=" + std::to_string(failed) +
         " stayed=" + std::to_string(stayed) + " threadsleft=" + std::to_string(threadCount() - threadsBefore));
}

// waitfile PATH: until PATH exists (at most 60 s)
void waitFile(const Args& a) {
    for (int i = 0; i < 6000; ++i) {
        if (FILE* f = std::fopen(a.arg(1).c_str(), "rb")) {
            std::fclose(f);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    emit("waitedfile");
}

#ifndef _WIN32
// stdfds: what descriptors 0 to 2 are: closed, null (/dev/null) or other
void standardDescriptors(const Args&) {
    struct stat null;
    ::stat("/dev/null", &null);
    std::string kinds;
    for (int fd = 0; fd <= 2; ++fd) {
        struct stat info;
        const char* kind = ::fstat(fd, &info) != 0                                 ? "closed"
                           : S_ISCHR(info.st_mode) && info.st_rdev == null.st_rdev ? "null"
                                                                                  : "other";
        kinds += " " + std::to_string(fd) + "=" + kind;
    }
    emit("stdfds" + kinds);
}
#endif

// sleep MS
void sleep(const Args& a) {
    std::this_thread::sleep_for(std::chrono::milliseconds(a.num(1)));
    emit("slept");
}

}  // namespace

const std::vector<ClientCommand> notifyCommands = {
    {"register", registerCallback}, {"reentrant", registerCallback}, {"unregister", registerCallback},
    {"flicker", flicker},           {"unloadloop", unloadLoop},      {"waitfile", waitFile},
    {"sleep", sleep},
#ifndef _WIN32
    {"stdfds", standardDescriptors},
#endif
};
