// A driver component in miniature: loads the real shared library at run
// time, runs the commands given as arguments (separated by ";") and writes
// one result line per command to OUTFILE, flushed at once so that a killed
// client leaves what it had done.
//
//   qor_client OUTFILE COMMAND ARGS... [; COMMAND ARGS...]...
#include "qor488config.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#else
#include <csignal>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// Null while the library is closed. symbol() looks exports up through this handle, so no export
// may be called between closeLibrary() and the next openLibrary().
void* library = nullptr;
std::string libraryFolder;  // where the client found itself (POSIX)

bool openLibrary() {
#ifdef _WIN32
    library = LoadLibraryA("qor488config.dll");
#else
    // libraryFolder ends in a slash or is empty, so plain joining gives the path. RTLD_NOW
    // resolves all undefined functions here, so an unresolved one fails the load and not some
    // later call.
    library = dlopen((libraryFolder + "libqor488config.so").c_str(), RTLD_NOW);
#endif
    return library != nullptr;
}

void closeLibrary() {
#ifdef _WIN32
    FreeLibrary(static_cast<HMODULE>(library));
#else
    dlclose(library);
#endif
    library = nullptr;
}

// The threads of this process.
int threadCount() {
#ifdef _WIN32
    // The snapshot holds the threads of the whole system, hence the filter on the owner below.
    // dwSize must be set before Thread32First, which fails without it.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    CloseHandle(snapshot);
    return count;
#else
    int count = 0;
    // The kernel keeps one entry per thread in this folder; the test for a dot leaves out "." and
    // "..".
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (struct dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.') ++count;
        closedir(tasks);
    }
    return count;
#endif
}

// Whether the library's code is still mapped after its last close.
bool libraryStillMapped() {
#ifdef _WIN32
    return GetModuleHandleA("qor488config.dll") != nullptr;
#else
    // RTLD_NOLOAD gives a handle only if the library is already mapped, but that handle counts as
    // a reference. Without the dlclose the question itself would keep the library mapped.
    void* again = dlopen((libraryFolder + "libqor488config.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (again) dlclose(again);
    return again != nullptr;
#endif
}

// A missing export ends the process with code 3, so callers use the result unchecked.
void* symbol(const char* name) {
#ifdef _WIN32
    void* found = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
    void* found = dlsym(library, name);
#endif
    if (!found) {
        std::fprintf(stderr, "missing export %s\n", name);
        std::exit(3);
    }
    return found;
}

template <typename F>
F* fn(const char* name) {
    return reinterpret_cast<F*>(symbol(name));
}

// Takes the type from the header's declaration and the address from the loaded library, so calls
// are type-checked without linking to it. The lookup is repeated at each use, so no address
// outlives an unload and reload, as in `unloadloop`.
#define EXPORT(name) fn<decltype(name)>(#name)

FILE* out = nullptr;

// One fprintf per line keeps lines whole when a callback emits from another thread, because the
// stream is locked during the call.
void emit(const std::string& line) {
    std::fprintf(out, "%s\n", line.c_str());
    std::fflush(out);
}

// The name is printed with %s, so boardName must hold a NUL by the time this is called.
std::string boardText(const tBoardConfig& b) {
    char text[512];
    std::snprintf(text, sizeof text, "idx=%u type=0x%02X tmo=%u pad=%u sad=%u vendor=%u name=%s", b.boardIndex,
                  b.boardType, b.tmo, b.pad, b.sad, b.hardwareVendor, b.boardName);
    return text;
}

std::string deviceText(const tDeviceConfig& d) {
    char text[128];
    std::snprintf(text, sizeof text, "idx=%u connect=%u pad=%u tmo=%u name=%s", d.deviceIndex, d.connectBoard, d.pad,
                  d.tmo, d.deviceName);
    return text;
}

// Builds the common result form, such as "load 0 idx=2 ..."; with an empty `rest` the line ends
// after the status, without a trailing blank.
std::string withStatus(const char* name, int32_t status, const std::string& rest = "") {
    return std::string(name) + " " + std::to_string(status) + (rest.empty() ? "" : " " + rest);
}

// The change callback: counts its calls and checks the context it gets.
int contextMarker = 0;
// Atomic because callbacks may come from a thread other than the one that runs the commands and
// reads these in `unregister`.
std::atomic<int> callbackCalls{0};
std::atomic<bool> contextSeen{true};

// contextSeen is never set back to true, so a single call with a wrong context still shows as
// "context=bad" when `unregister` reports.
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

// Turns a callback pointer into a fixed word, since addresses differ between runs and could not be
// compared by a test.
std::string callbackName(ChangeCallback callback) {
    if (!callback) return "none";
    if (callback == countingCallback) return "counting";
    return callback == reentrantCallback ? "reentrant" : "other";
}

// Base 0 lets a test write 16 or 0x10 alike. Numbers are cut to eight bits, so 256 becomes 0, and
// an unknown field leaves the board as it was. A long name is cut to fit with its NUL.
void setField(tBoardConfig& b, const std::string& field, const std::string& value) {
    long number = std::strtol(value.c_str(), nullptr, 0);
    if (field == "tmo") b.tmo = static_cast<uint8_t>(number);
    if (field == "pad") b.pad = static_cast<uint8_t>(number);
    if (field == "sad") b.sad = static_cast<uint8_t>(number);
    if (field == "type") b.boardType = static_cast<uint8_t>(number);
    if (field == "index") b.boardIndex = static_cast<uint8_t>(number);
    if (field == "name") std::snprintf(b.boardName, sizeof b.boardName, "%s", value.c_str());
}

// Runs one command, with its name in a[0], so `a` must not be empty. Commands of one client share
// the process: a lock taken, a callback registered or a change saved by one is still in force for
// the next.
void run(const std::vector<std::string>& a) {
    const std::string& c = a[0];
    // A missing argument reads as an empty string, which num() turns into 0, so trailing arguments
    // may be left out where 0 is meant.
    auto arg = [&](size_t i) { return i < a.size() ? a[i] : std::string(); };
    auto num = [&](size_t i) { return std::strtol(arg(i).c_str(), nullptr, 0); };
    int32_t status = 0;
    if (c == "lock") {
        if (a.size() > 1) {
            // strtoul and not num(): where long has 32 bits, strtol would cap a timeout above
            // 2147483647.
            EXPORT(qor488config_LockQor488ConfigWithTimeout)(static_cast<uint32_t>(std::strtoul(arg(1).c_str(), nullptr, 0)), &status);
        } else {
            EXPORT(qor488config_LockQor488Config)(&status);
        }
        emit(withStatus("lock", status));
    } else if (c == "unlock") {
        EXPORT(qor488config_UnlockQor488Config)();
        emit("unlock");
    } else if (c == "load") {
        tBoardConfig b;
        // The board is printed whatever the status, so it is zeroed to give a failed load a
        // defined line.
        std::memset(&b, 0, sizeof b);
        EXPORT(qor488config_LoadBoard)(static_cast<uint8_t>(num(1)), static_cast<int32_t>(num(2)), &b, &status);
        emit(withStatus("load", status, boardText(b)));
    } else if (c == "set") {  // set BOARD SELECTOR FIELD VALUE [FIELD VALUE...]
        tBoardConfig b;
        EXPORT(qor488config_LoadBoard)(static_cast<uint8_t>(num(1)), 0, &b, &status);
        // Drops the load's status so that the line reports the save alone; a non-zero status
        // handed on would be left standing by the save (see `frame`).
        status = 0;
        // Fields come in pairs from a[3] on: "set 0 2 pad 5 tmo 11" applies pad=5 at i=3 and
        // tmo=11 at i=5. A last field without a value is skipped.
        for (size_t i = 3; i + 1 < a.size(); i += 2) setField(b, a[i], a[i + 1]);
        EXPORT(qor488config_SaveBoard)(&b, static_cast<int32_t>(num(2)), &status);
        emit(withStatus("set", status));
    } else if (c == "commit") {
        EXPORT(qor488config_CommitChanges)(&status);
        emit(withStatus("commit", status));
    } else if (c == "remove") {
        EXPORT(qor488config_RemoveBoard)(static_cast<uint8_t>(num(1)), static_cast<int32_t>(num(2)), &status);
        emit(withStatus("remove", status));
    } else if (c == "new") {
        tBoardConfig b;
        std::memset(&b, 0, sizeof b);
        EXPORT(qor488config_NewBoard)(&b, &status);
        emit(withStatus("new", status, boardText(b)));
    } else if (c == "interfaces") {
        uint32_t flags[100];
        EXPORT(qor488config_GetConfiguredInterfaces)(flags, &status);
        std::string list;
        // The flags are read only after success, since nothing fills them before the call.
        // Interfaces 0 and 2 give "0,2", and an empty list is shown as "-".
        for (int n = 0; n < 100 && status == 0; ++n)
            if (flags[n]) list += (list.empty() ? "" : ",") + std::to_string(n);
        emit(withStatus("interfaces", status, list.empty() ? "-" : list));
    } else if (c == "loadall" || c == "loadarray") {  // loadall SELECTOR COUNT [ARRAYTYPE]
        // 255 is the largest number a uint8_t count can hold, so there is room for whatever COUNT
        // asks.
        std::vector<tBoardConfig> boards(255);
        // Passed in as COUNT and read again after the call, which may change it; the indices
        // listed below go by the new value.
        uint8_t count = static_cast<uint8_t>(num(2));
        if (c == "loadall") {
            EXPORT(qor488config_LoadAllBoards)(boards.data(), static_cast<int32_t>(num(1)), &count, &status);
        } else {
            EXPORT(qor488config_LoadAllBoardsForArrayType)(boards.data(), static_cast<int32_t>(num(1)),
                                                          static_cast<int32_t>(num(3)), &count, &status);
        }
        std::string indices;
        for (int i = 0; i < count; ++i) indices += " " + std::to_string(boards[i].boardIndex);
        emit(withStatus(c.c_str(), status, "count=" + std::to_string(count) + indices));
    } else if (c == "devname") {
        tDeviceConfig d;
        std::memset(&d, 0, sizeof d);
        EXPORT(qor488config_GetDeviceTemplateByName)(arg(1).c_str(), &d, &status);
        emit(withStatus("devname", status, deviceText(d)));
    } else if (c == "devid") {
        tDeviceConfig d;
        std::memset(&d, 0, sizeof d);
        EXPORT(qor488config_GetDeviceTemplateById)(static_cast<uint8_t>(num(1)), &d, &status);
        emit(withStatus("devid", status, deviceText(d)));
    } else if (c == "setdev") {  // setdev N PAD NAME
        tDeviceConfig d;
        std::memset(&d, 0, sizeof d);
        // Fixed values, so that templates written by this command differ only in pad and name.
        d.eot = 1;
        d.tmo = 13;
        d.pad = static_cast<uint8_t>(num(2));
        std::snprintf(d.deviceName, sizeof d.deviceName, "%s", arg(3).c_str());
        EXPORT(qor488config_SetDeviceTemplate)(static_cast<uint8_t>(num(1)), &d, &status);
        emit(withStatus("setdev", status));
    } else if (c == "gettemplate") {  // gettemplate SECTION PATH|-
        tBoardConfig b;
        std::memset(&b, 0, sizeof b);
        // "-" stands for a null path, which an argument cannot express. The temporary string
        // behind arg(2) lives until the end of this statement, long enough for the call.
        EXPORT(qor488config_GetBoardTemplate)(arg(1).c_str(), &b, arg(2) == "-" ? nullptr : arg(2).c_str(), &status);
        emit(withStatus("gettemplate", status, boardText(b)));
    } else if (c == "settemplate") {  // settemplate SECTION PATH|- PAD
        tBoardConfig b;
        std::memset(&b, 0, sizeof b);
        // A template that cannot be read is no failure here: the save then starts from whatever
        // the read left in the zeroed board, and with a status of 0.
        int32_t ignored = 0;
        // Kept in a named string because `path` points into it and is used by two calls.
        const std::string given = arg(2);
        const char* path = given == "-" ? nullptr : given.c_str();
        EXPORT(qor488config_GetBoardTemplate)(arg(1).c_str(), &b, path, &ignored);
        b.pad = static_cast<uint8_t>(num(3));
        EXPORT(qor488config_SetBoardTemplate)(arg(1).c_str(), &b, path, &status);
        emit(withStatus("settemplate", status));
    } else if (c == "templates") {  // templates SECTION PATH TIMES: template saves, pad 1 to 30 by turns
        tBoardConfig b;
        std::memset(&b, 0, sizeof b);
        EXPORT(qor488config_GetBoardTemplate)("GPIB0", &b, arg(2).c_str(), &status);
        long failures = 0;
        for (long i = 0; i < num(3); ++i) {
            // Runs through 1 to 30 and starts again: i=0 gives 1, i=29 gives 30 and i=30 gives 1,
            // so two saves in a row differ.
            b.pad = static_cast<uint8_t>(1 + i % 30);
            // Cleared before each save; otherwise one failure, or a failed read above, would be
            // counted again in all later rounds.
            status = 0;
            EXPORT(qor488config_SetBoardTemplate)(arg(1).c_str(), &b, arg(2).c_str(), &status);
            if (status != 0) ++failures;
        }
        emit("templates failures=" + std::to_string(failures));
    } else if (c == "counter") {  // counter BOARD TIMES: the read-modify-write transaction
        long times = num(2);
        // Reading, adding and saving happen under one lock, so clients counting at the same time
        // do not lose each other's steps. One status runs through the calls, and the first failure
        // ends the loop after its round; the unlock takes no status and so runs in that round too.
        for (long i = 0; i < times && status == 0; ++i) {
            EXPORT(qor488config_LockQor488Config)(&status);
            tBoardConfig b;
            EXPORT(qor488config_LoadBoard)(static_cast<uint8_t>(num(1)), 0, &b, &status);
            // The board's name serves as the counter: "41" becomes "42", and a name that is not a
            // number reads as 0 and becomes "1".
            std::snprintf(b.boardName, sizeof b.boardName, "%ld", std::strtol(b.boardName, nullptr, 10) + 1);
            EXPORT(qor488config_SaveBoard)(&b, 2, &status);
            EXPORT(qor488config_CommitChanges)(&status);
            EXPORT(qor488config_UnlockQor488Config)();
        }
        emit(withStatus("counter", status));
    } else if (c == "committer") {  // committer BOARD: counter transactions until killed
        // Has no end of its own: it stops when a step fails or the process is killed. The line for
        // a value is written only after its commit, so a kill in between leaves the committed
        // counter one ahead of the last line.
        for (long n = 1;; ++n) {
            status = 0;
            EXPORT(qor488config_LockQor488ConfigWithTimeout)(10000, &status);
            // Only positive values are cleared; a negative one stays, carries through the round
            // and ends the command below.
            if (status > 0) status = 0;  // taken over from a killed holder
            tBoardConfig b;
            EXPORT(qor488config_LoadBoard)(static_cast<uint8_t>(num(1)), 0, &b, &status);
            long value = std::strtol(b.boardName, nullptr, 10) + 1;
            std::snprintf(b.boardName, sizeof b.boardName, "%ld", value);
            EXPORT(qor488config_SaveBoard)(&b, 2, &status);
            EXPORT(qor488config_CommitChanges)(&status);
            EXPORT(qor488config_UnlockQor488Config)();
            emit(status == 0 ? "committed " + std::to_string(value) : withStatus("committer", status));
            if (status != 0) return;
        }
    } else if (c == "sweep") {  // sweep: every board number and selector, nothing committed
        int failures = 0;
        for (int board = 0; board <= 255; ++board)
            for (int32_t selector = -1; selector <= 3; ++selector) {
                tBoardConfig b;
                // Each call has its own status starting at 0, so a refused load does not keep the
                // save or the removal from being tried.
                int32_t load = 0, save = 0, remove = 0, device = 0;
                EXPORT(qor488config_LoadBoard)(static_cast<uint8_t>(board), selector, &b, &load);
                // Set again so that the save is aimed at this board number whatever the load left
                // in the structure.
                b.boardIndex = static_cast<uint8_t>(board);
                EXPORT(qor488config_SaveBoard)(&b, selector, &save);
                EXPORT(qor488config_RemoveBoard)(static_cast<uint8_t>(board), selector, &remove);
                tDeviceConfig d;
                EXPORT(qor488config_GetDeviceTemplateById)(static_cast<uint8_t>(board), &d, &device);
                // Loads take selectors 0 and 1, saves and removals 0 and 2. With selector 1, then,
                // the load's result is not judged, but save and removal must both give the
                // selector error. The board number doubles as a device number, and from 33 on that
                // must give -1.
                bool selectorOk = selector == 0 || selector == 1;
                bool saveOk = selector == 0 || selector == 2;
                if ((!selectorOk && load != QOR488CONFIG_ERROR_SELECTOR) ||
                    (!saveOk && (save != QOR488CONFIG_ERROR_SELECTOR || remove != QOR488CONFIG_ERROR_SELECTOR)) ||
                    (board > 32 && device != -1))
                    ++failures;
            }
        emit("sweep failures=" + std::to_string(failures));
    } else if (c == "unterminated") {  // unterminated: names that fill their fields without a NUL
        tBoardConfig b;
        EXPORT(qor488config_LoadBoard)(0, 0, &b, &status);
        // Fills the field to its last byte, so the library receives a name with no NUL to stop at.
        std::memset(b.boardName, 'N', sizeof b.boardName);
        int32_t save = 0, load = 0, device = 0;
        EXPORT(qor488config_SaveBoard)(&b, 0, &save);
        // Loads into the same board, so the name printed below is the one the library hands back
        // and not the filled one.
        EXPORT(qor488config_LoadBoard)(0, 0, &b, &load);
        tDeviceConfig d;
        EXPORT(qor488config_GetDeviceTemplateById)(3, &d, &status);
        std::memset(d.deviceName, 'D', sizeof d.deviceName);
        EXPORT(qor488config_SetDeviceTemplate)(3, &d, &device);
        emit("unterminated save=" + std::to_string(save) + " load=" + std::to_string(load) + " name=" + b.boardName +
             " device=" + std::to_string(device));
    } else if (c == "flicker") {  // flicker N: register and unregister N times
        long done = 0;
        // Stops at the first failure. The round that failed is counted too: a failure in the very
        // first one prints 1.
        for (; done < num(1) && status == 0; ++done) {
            EXPORT(qor488config_RegisterForChangeNotification)(countingCallback, &contextMarker, &status);
            EXPORT(qor488config_RegisterForChangeNotification)(nullptr, nullptr, &status);
        }
        emit(withStatus("flicker", status, std::to_string(done)));
    } else if (c == "strays") {  // strays N: a holder's N lock/load/unlock rounds against stray unlocks
        std::atomic<bool> done{false};
        std::atomic<long> strays{0};
        // This thread never takes the lock; it only unlocks, while the main thread locks and
        // loads. A round counts as failed when its lock or load leaves a non-zero status.
        std::thread stray([&] {
            while (!done) {
                EXPORT(qor488config_UnlockQor488Config)();
                ++strays;
            }
        });
        long failures = 0, rounds = num(1);
        for (long i = 0; i < rounds; ++i) {
            int32_t s = 0;
            EXPORT(qor488config_LockQor488Config)(&s);
            tBoardConfig b;
            EXPORT(qor488config_LoadBoard)(0, 0, &b, &s);
            if (s != 0) ++failures;
            EXPORT(qor488config_UnlockQor488Config)();
        }
        // The thread uses these locals by reference, and destroying a std::thread that is still
        // joinable ends the program, so it is stopped and joined before anything is reported.
        done = true;
        stray.join();
        // "unlocks=none" tells the test that the other thread never got a turn, so that the rounds
        // ran without any stray unlock.
        emit("strays rounds=" + std::to_string(rounds) + " failures=" + std::to_string(failures) +
             (strays > 0 ? " unlocks=some" : " unlocks=none"));
    } else if (c == "unloadloop") {  // unloadloop ROUNDS: load, register (every other round), commit, unload
        long rounds = num(1), slowestMs = 0, notFree = 0, failed = 0, stayed = 0;
        // ThreadSanitizer's runtime starts a thread of its own with the
        // process's first one: let it exist before the count.
        std::thread([] {}).join();
        // Counted with the library open, as the final count is, so that threads which come with
        // loading it weigh the same on both sides.
        int threadsBefore = threadCount();
        // Gives up the handle opened in main(); while it was held, closing inside the loop would
        // not be the last close and nothing would unload.
        closeLibrary();
        for (long r = 0; r < rounds; ++r) {
            if (!openLibrary()) {
                emit("unloadloop load failed in round " + std::to_string(r));
                std::exit(5);
            }
            int32_t s = 0;
            // Rounds 0, 2, 4 and so on register and never unregister, so the unload is tried both
            // with a callback in place and without one.
            if (r % 2 == 0) {
                EXPORT(qor488config_RegisterForChangeNotification)(countingCallback, &contextMarker, &s);
                if (s != 0) ++failed;
            }
            // The lock is free after the last unload; the commit wakes the
            // worker, which is settling when the unload comes.
            s = 0;
            // A timeout of 0 asks for the lock without waiting, so one left behind by the round
            // before shows up in notFree. The status is not cleared afterwards, so such a round is
            // counted in `failed` as well.
            EXPORT(qor488config_LockQor488ConfigWithTimeout)(0, &s);
            if (s != 0) ++notFree;
            tBoardConfig b;
            EXPORT(qor488config_LoadBoard)(2, 0, &b, &s);
            std::snprintf(b.boardName, sizeof b.boardName, "round%ld", r);
            EXPORT(qor488config_SaveBoard)(&b, 2, &s);
            EXPORT(qor488config_CommitChanges)(&s);
            EXPORT(qor488config_UnlockQor488Config)();
            if (s != 0) ++failed;
            // Gives the worker time to wake, so that the unload meets it at work.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // Only the close is timed; the slowest round is reported, so a single unload that
            // hangs for a while stands out.
            auto start = std::chrono::steady_clock::now();
            closeLibrary();
            long tookMs = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now() - start).count());
            if (tookMs > slowestMs) slowestMs = tookMs;
            // A library kept mapped (sanitizer builds keep them) has no
            // unload to test: its worker simply goes on.
            if (libraryStillMapped()) {
                ++stayed;
                // Ends the loop after this round and makes the report show the rounds really run:
                // leaving at r=0 prints rounds=1.
                rounds = r + 1;
            }
        }
        // Later commands and the close at the end of main() need an open library again.
        if (!openLibrary()) std::exit(5);
        // Workers leave once the unload is over: give the last one a moment.
        for (int i = 0; i < 200 && threadCount() > threadsBefore; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        emit("unloadloop rounds=" + std::to_string(rounds) + " slowest=" + std::to_string(slowestMs) +
             "ms notfree=" + std::to_string(notFree) + " failed=" + std::to_string(failed) +
             " stayed=" + std::to_string(stayed) + " threadsleft=" + std::to_string(threadCount() - threadsBefore));
    } else if (c == "hold") {  // hold MS: take the lock, say so, keep it
        EXPORT(qor488config_LockQor488Config)(&status);
        // Written once the lock call has returned, so a test can wait for this line before it
        // starts a rival client.
        emit(withStatus("held", status));
        std::this_thread::sleep_for(std::chrono::milliseconds(num(1)));
        EXPORT(qor488config_UnlockQor488Config)();
        emit("released");
    } else if (c == "register" || c == "reentrant" || c == "unregister") {
        ChangeCallback wanted = c == "register" ? countingCallback : c == "reentrant" ? reentrantCallback : nullptr;
        auto start = std::chrono::steady_clock::now();
        // The call returns the callback that was registered before, so the printed word shows what
        // this command replaced.
        ChangeCallback previous =
            EXPORT(qor488config_RegisterForChangeNotification)(wanted, wanted ? &contextMarker : nullptr, &status);
        long tookMs = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - start)
                                            .count());
        std::string rest = callbackName(previous);
        // Only `unregister` adds the totals of the whole process and the time its call took.
        if (!wanted) {
            rest += " calls=" + std::to_string(callbackCalls.load()) + " context=" + (contextSeen ? "ok" : "bad") +
                    " took=" + std::to_string(tookMs);
        }
        emit(withStatus(c.c_str(), status, rest));
    } else if (c == "diagnostics") {  // the library's lines as "library LINE"
        // The lambda captures nothing, which is what lets it pass as a plain function pointer. The
        // prefix keeps the library's lines apart from the client's own.
        EXPORT(qor488config_SetDiagnosticHandler)([](void*, const char* line) { emit(std::string("library ") + line); },
                                                  nullptr);
        emit("diagnostics");
    } else if (c == "detail") {  // the thread's failure detail
        char text[1024];
        EXPORT(qor488config_GetLastFailureText)(text, sizeof text);
        emit(std::string("detail ") + text);
    } else if (c == "waitfile") {  // waitfile PATH: until PATH exists (at most 60 s)
        // 6000 tries of 10 ms each. The closing line is written after a timeout too, so it does
        // not prove that the file exists.
        for (int i = 0; i < 6000; ++i) {
            if (FILE* f = std::fopen(arg(1).c_str(), "rb")) {
                std::fclose(f);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        emit("waitedfile");
#ifndef _WIN32
    } else if (c == "stdfds") {  // stdfds: what descriptors 0 to 2 are: closed, null (/dev/null) or other
        // The device number of /dev/null is what gets compared, so a descriptor counts as "null"
        // however it was opened. fstat fails on a closed descriptor, which gives "closed".
        struct stat null;
        ::stat("/dev/null", &null);
        std::string kinds;
        for (int fd = 0; fd <= 2; ++fd) {
            struct stat info;
            const char* kind = ::fstat(fd, &info) != 0                              ? "closed"
                               : S_ISCHR(info.st_mode) && info.st_rdev == null.st_rdev ? "null"
                                                                                      : "other";
            kinds += " " + std::to_string(fd) + "=" + kind;
        }
        emit("stdfds" + kinds);
#endif
    } else if (c == "sleep") {
        std::this_thread::sleep_for(std::chrono::milliseconds(num(1)));
        emit("slept");
    } else if (c == "frame") {  // frame STATUS: every export leaves a non-zero status alone
        // STATUS must not be 0. The calls are given structures that were never filled, and
        // LoadAllBoards is told of 4 boards with room for one, which works only while a non-zero
        // status makes each export do nothing.
        int32_t preset = static_cast<int32_t>(num(1));
        bool kept = true;
        tBoardConfig b;
        tDeviceConfig d;
        uint32_t flags[100];
        uint8_t count = 4;
        // `kept` can only go from true to false, so one export that changes the status decides the
        // result.
        auto check = [&](int32_t s) { kept = kept && s == preset; };
        int32_t s = preset;
        EXPORT(qor488config_LockQor488Config)(&s), check(s);
        EXPORT(qor488config_LoadBoard)(0, 0, &b, &s), check(s);
        EXPORT(qor488config_LoadAllBoards)(&b, 0, &count, &s), check(s);
        EXPORT(qor488config_NewBoard)(&b, &s), check(s);
        EXPORT(qor488config_SaveBoard)(&b, 0, &s), check(s);
        EXPORT(qor488config_RemoveBoard)(0, 0, &s), check(s);
        EXPORT(qor488config_GetConfiguredInterfaces)(flags, &s), check(s);
        EXPORT(qor488config_CommitChanges)(&s), check(s);
        EXPORT(qor488config_GetDeviceTemplateById)(1, &d, &s), check(s);
        EXPORT(qor488config_SetDeviceTemplate)(1, &d, &s), check(s);
        EXPORT(qor488config_GetBoardTemplate)("GPIB0", &b, nullptr, &s), check(s);
        EXPORT(qor488config_SetBoardTemplate)("GPIB0", &b, nullptr, &s), check(s);
        // A null status pointer leaves nothing to compare; the call only has to return.
        EXPORT(qor488config_LoadBoard)(0, 0, &b, nullptr);
        emit(std::string("frame ") + (kept && count == 4 ? "kept" : "changed"));
    } else if (c == "nulls") {  // null pointers give -50004
        std::string results;
        auto note = [&](int32_t s) { results += " " + std::to_string(s); };
        uint8_t count = 4;
        int32_t s = 0;
        // The status goes back to 0 after each note, so each printed code belongs to its own call.
        EXPORT(qor488config_LoadBoard)(0, 0, nullptr, &s), note(s), s = 0;
        // A null board together with a selector out of range: the code printed shows which of the
        // two is reported.
        EXPORT(qor488config_LoadBoard)(0, 7, nullptr, &s), note(s), s = 0;
        EXPORT(qor488config_LoadAllBoards)(nullptr, 0, &count, &s), note(s), s = 0;
        // Prints the count after the failed call; 4 means that it was left alone.
        note(count);
        EXPORT(qor488config_NewBoard)(nullptr, &s), note(s), s = 0;
        EXPORT(qor488config_SaveBoard)(nullptr, 0, &s), note(s), s = 0;
        EXPORT(qor488config_GetConfiguredInterfaces)(nullptr, &s), note(s), s = 0;
        EXPORT(qor488config_GetDeviceTemplateByName)(nullptr, nullptr, &s), note(s), s = 0;
        EXPORT(qor488config_GetBoardTemplate)(nullptr, nullptr, nullptr, &s), note(s), s = 0;
        emit("nulls" + results);
    } else if (c == "selectors") {
        tBoardConfig b;
        EXPORT(qor488config_LoadBoard)(0, 0, &b, &status);
        std::string results;
        // Selector 1 is valid for a load, so 2 is tried there in its place. The loads thus use 2,
        // 2 and -1 and the saves 1, 2 and -1, of which only the save with 2 is a valid pairing.
        for (int32_t selector : {1, 2, -1}) {
            int32_t s = 0;
            EXPORT(qor488config_LoadBoard)(0, selector == 1 ? 2 : selector, &b, &s);
            results += " load" + std::to_string(selector == 1 ? 2 : selector) + "=" + std::to_string(s);
            s = 0;
            EXPORT(qor488config_SaveBoard)(&b, selector, &s);
            results += " save" + std::to_string(selector) + "=" + std::to_string(s);
        }
        emit("selectors" + results);
#ifdef _WIN32
    } else if (c == "shell32") {  // shell32: whether this process has loaded the shell's DLL
        // GetModuleHandleA does not load anything, so asking does not change the answer.
        emit(::GetModuleHandleA("shell32.dll") ? "shell32 loaded" : "shell32 absent");
#endif
    } else if (c == "version") {
        int32_t s = 0;
        // toString gets no buffer size, so 16 bytes must hold the longest text it writes, NUL
        // included.
        char current[16], oldest[16];
        // PlatVersion::toString, called as what it is: a function of `this`.
        auto toString = fn<void(const PlatVersion*, char*)>(QOR488CONFIG_EXPORT_VERSION_TO_STRING);
        // These exports are named by macros in the header and not by identifiers, so EXPORT cannot
        // derive their types. The types written here must match the library's, because the cast in
        // fn() checks nothing.
        PlatVersion newest = fn<PlatVersion(int32_t&)>(QOR488CONFIG_EXPORT_GET_CURRENT_VERSION)(s);
        PlatVersion oldestCompatible =
            fn<PlatVersion(int32_t&)>(QOR488CONFIG_EXPORT_GET_OLDEST_COMPATIBLE_VERSION)(s);
        toString(&newest, current);
        toString(&oldestCompatible, oldest);
        emit(std::string("version ") + current + " " + oldest);
    } else if (c == "compare") {  // compare NEWEST OLDEST STATUS [NAME]
        // STATUS is the value going in, so a test can also see what becomes of one that is already
        // set. Without NAME a null pointer is passed, which is not the same as an empty name.
        int32_t s = static_cast<int32_t>(num(3));
        PlatVersion newest{static_cast<uint32_t>(std::strtoul(arg(1).c_str(), nullptr, 0))};
        PlatVersion oldest{static_cast<uint32_t>(std::strtoul(arg(2).c_str(), nullptr, 0))};
        fn<void(const PlatVersion&, const PlatVersion&, int32_t&, const char*)>(QOR488CONFIG_EXPORT_COMPARE_VERSION)(
            newest, oldest, s, a.size() > 4 ? arg(4).c_str() : nullptr);
        emit(withStatus("compare", s));
    } else {
        // An unknown command is reported but does not stop the ones after it.
        emit("unknown " + c);
    }
}

}  // namespace

// The order of the steps matters: the output file and error stream are opened first, limits and
// the test account are set before the library loads, and QOR_CLIENT_UID takes effect after it.
// Exit code 2 means that the set-up failed and 4 that the library did not load.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    // Appending keeps the lines of an earlier client that used the same file; binary mode keeps
    // line ends as "\n" on Windows.
    out = std::fopen(argv[1], "ab");
    if (!out) return 2;
#ifndef _WIN32
    // Never one of the standard descriptors, so that a test may start the
    // client with them closed and see what the library does with them.
    if (::fileno(out) <= 2) {
        // Picks the lowest free descriptor from 3 up. If the client was started with descriptor 0
        // closed, fopen got 0; the copy moves to 3 or above, and fclose then leaves 0 closed as
        // the test wanted.
        int above = ::fcntl(::fileno(out), F_DUPFD_CLOEXEC, 3);
        std::fclose(out);
        out = above >= 0 ? ::fdopen(above, "ab") : nullptr;
        if (!out) return 2;
    }
#endif
    // The library's diagnostics and module log, for the test to read.
    if (const char* errors = std::getenv("QOR_CLIENT_STDERR")) {
        if (!std::freopen(errors, "ab", stderr)) return 2;
    }
#ifndef _WIN32
    // A file-size limit for fault tests: writes past it fail with EFBIG.
    if (const char* limit = std::getenv("QOR_CLIENT_FSIZE")) {
        // By default this signal would end the process at the limit; ignored, it lets the write
        // return an error instead.
        std::signal(SIGXFSZ, SIG_IGN);
        rlim_t bytes = std::strtoul(limit, nullptr, 10);
        // The limit holds for each file the process writes, OUTFILE included, and since the hard
        // limit is lowered too, an ordinary user cannot raise it again.
        struct rlimit rl = {bytes, bytes};
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return 2;
    }
#endif
#ifndef _WIN32
    // A test account for shared-machine tests: dropped to before the load,
    // so that the library starts (and creates what it creates) as that user.
    if (const char* user = std::getenv("QOR_CLIENT_USER"); user && *user) {
        const char* mask = std::getenv("QOR_CLIENT_UMASK");
        // The mask is read as octal, so "022" means what it does in a shell. It is set before the
        // load so that files the library creates on starting already follow it.
        if (mask && *mask) umask(static_cast<mode_t>(std::strtoul(mask, nullptr, 8)));
        // Groups go first and the user last, because changing groups needs the rights that
        // setresuid gives up. Real, effective and saved ids are all set, so the process cannot
        // switch back.
        struct passwd* account = getpwnam(user);
        if (!account || initgroups(user, account->pw_gid) != 0 || setresgid(account->pw_gid, account->pw_gid, account->pw_gid) != 0 ||
            setresuid(account->pw_uid, account->pw_uid, account->pw_uid) != 0)
            return 2;
    }
#endif
    std::string self = argv[0];
    // "/build/tests/qor_client" gives "/build/tests/". Without a slash find_last_of returns npos,
    // npos + 1 wraps to 0, and the folder is empty.
    libraryFolder = self.substr(0, self.find_last_of('/') + 1);
    if (!openLibrary()) {
        emit("loadlibrary failed");
        return 4;
    }
    emit("loaded");
#ifndef _WIN32
    // Another user for fault tests, so that permissions bind a test run as
    // root; after the load, since the build tree may be root's alone.
    if (const char* uid = std::getenv("QOR_CLIENT_UID")) {
        unsigned long id = std::strtoul(uid, nullptr, 10);
        // The group is changed first, since after setuid the process may no longer have the right
        // to do it.
        if (setgid(static_cast<gid_t>(id)) != 0 || setuid(static_cast<uid_t>(id)) != 0) return 2;
    }
#endif
    std::vector<std::string> command;
    // Runs one step past the last argument so that the final command needs no ";" after it. The
    // test for argc comes first, which keeps strcmp from the null pointer at argv[argc].
    for (int i = 2; i <= argc; ++i) {
        if (i == argc || std::strcmp(argv[i], ";") == 0) {
            // Two separators in a row leave an empty command, which is skipped because run() reads
            // a[0].
            if (!command.empty()) run(command);
            command.clear();
        } else {
            command.push_back(argv[i]);
        }
    }
    closeLibrary();
    // Comes after the close, so its absence tells a test that the client ended early or is stuck
    // in the unload.
    emit("unloaded");
    return 0;
}
