// Windows only: the configuration lock under contention, beside its floor,
// as lock_contention_bench measures it on Linux: N processes (copies of
// this program) each doing lock (5000 ms) + load + save + commit + unlock
// for a fixed time; the floor is the same processes taking a named mutex
// and writing the same bytes durably by hand. Per row: throughput, the
// fewest and most transactions of one process against the mean, and the
// waits that timed out. Run it under Wine with tools/win-bench contention.
//
//   win_contention_bench DLL [seconds per row (10)] [repetitions (3)] [counts (1,4,16,64)]
#include "configure_board_zero.h"
#include "contention_rows.h"
#include "library_exports.h"
#include "qor488config.h"
#include "win_bench_files.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The Local prefix keeps both names in the session's own namespace, which the parent shares with
// the children it starts, so each side reaches the same object by name.
const char kStartEvent[] = "Local\\QorContentionBenchStart";
const char kFloorMutex[] = "Local\\QorContentionBenchFloor";

// The struct never frees the module itself: main calls FreeLibrary by hand, and a child keeps the
// DLL until its process ends.
struct Library : LibraryExports {
    HMODULE handle = nullptr;

    explicit Library(const char* path) {
        handle = ::LoadLibraryA(path);
        if (handle) resolve([this](const char* name) { return ::GetProcAddress(handle, name); });
    }
    bool ready() const { return handle && resolved(); }
};

// Writes and flushes the temporary file first, then moves it over the target, so the target's name
// never leads to bytes that are still on their way to the disk. If a step before the move fails,
// the old target stays as it was.
bool durableReplace(const std::string& bytes, const std::string& temporary, const std::string& target) {
    HANDLE file = ::CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // The handle is closed before the move because it was opened with no sharing, and a rename of
    // the still open file would be refused.
    bool ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              ::FlushFileBuffers(file);
    ::CloseHandle(file);
    return ok && ::MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// One contending process: "tx timeouts" on standard output.
int child(const char* dll, bool floor, int index, double seconds) {
    // The child only opens the event, so the parent must have created it before starting any
    // child.
    HANDLE start = ::OpenEventA(SYNCHRONIZE, FALSE, kStartEvent);
    if (!start) return 1;
    std::string folder = configFolder(), ini = folder + "\\gpib.ini";
    Library library(dll);
    if (!floor && !library.ready()) return 1;
    HANDLE mutex = floor ? ::CreateMutexA(nullptr, FALSE, kFloorMutex) : nullptr;
    std::string bytes;
    readWhole(ini, &bytes);
    // The index keeps the temporaries apart (child 3 writes floor.3), while the target is common
    // to the floor processes and gpib.ini itself is only read.
    std::string temporary = folder + "\\floor." + std::to_string(index), target = folder + "\\floor.ini";
    ::WaitForSingleObject(start, INFINITE);
    // The clock starts after the event, so loading the DLL is not measured. The deadline is tested
    // between rounds only, so a round or a wait begun just before it still runs to its end.
    ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
    long transactions = 0, timeouts = 0;
    while (::GetTickCount64() < end) {
        if (floor) {
            DWORD waited = ::WaitForSingleObject(mutex, 5000);
            // An abandoned mutex is owned by the waiter just as a normally released one is, so
            // that round goes on and releases it.
            if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
                ++timeouts;
                continue;
            }
            readWhole(ini, nullptr);
            durableReplace(bytes, temporary, target);
            ::ReleaseMutex(mutex);
        } else {
            // A fresh status each round matters because the library's calls do nothing when it is
            // not 0 on entry.
            int32_t status = 0;
            library.lockWithTimeout(5000, &status);
            // After a failed lock nothing is held, so the round is left without an unlock.
            if (status < 0) {
                ++timeouts;
                continue;
            }
            tBoardConfig board;
            library.loadBoard(0, 0, &board, &status);
            // Process and round number make the name new each time (process 3 in its twelfth round
            // writes p3-11), because a commit with nothing changed would write nothing.
            std::snprintf(board.boardName, sizeof board.boardName, "p%d-%ld", index, transactions);
            library.saveBoard(&board, 2, &status);
            library.commit(&status);
            library.unlock();
        }
        ++transactions;
    }
    std::printf("%ld %ld\n", transactions, timeouts);
    return 0;
}

ContentionRow runRow(const char* dll, bool floor, int processes, double seconds) {
    // Manual reset, initially unsignalled: one SetEvent releases all the waiting children, and the
    // event stays set for one that arrives late.
    HANDLE start = ::CreateEventA(nullptr, TRUE, FALSE, kStartEvent);
    char self[MAX_PATH];
    ::GetModuleFileNameA(nullptr, self, sizeof self);
    struct Running {
        PROCESS_INFORMATION process;
        HANDLE output;
    };
    std::vector<Running> running;
    for (int i = 0; i < processes; ++i) {
        // The pipe is created inheritable for the child's write end; the read end is then taken
        // out of inheritance. The parent closes its write end after each start, so a child that
        // prints nothing ends the read instead of blocking it.
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        HANDLE readEnd = nullptr, writeEnd = nullptr;
        ::CreatePipe(&readEnd, &writeEnd, &inherit, 0);
        ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = writeEnd;
        startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
        // The order must match the arguments main reads after --child; index 2 for ten seconds
        // ends in library 2 10.000000.
        std::string command = std::string("\"") + self + "\" --child \"" + dll + "\" " + (floor ? "floor" : "library") +
                              " " + std::to_string(i) + " " + std::to_string(seconds);
        PROCESS_INFORMATION process = {};
        if (::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
            running.push_back({process, readEnd});
        ::CloseHandle(writeEnd);
    }
    ::Sleep(processes * 100 + 500);  // every child loaded and waiting
    ::SetEvent(start);
    std::vector<long> counts;
    long timeouts = 0;
    for (Running& each : running) {
        ::WaitForSingleObject(each.process.hProcess, INFINITE);
        // Waiting for the exit before reading cannot stall the child, as its one short line fits
        // in the pipe. Two 32-bit longs need at most 23 characters with the space.
        char text[64] = "";
        DWORD got = 0;
        ::ReadFile(each.output, text, sizeof text - 1, &got, nullptr);
        text[got] = 0;
        long transactions = 0, childTimeouts = 0;
        // An empty or unreadable answer does not give two numbers, so that child adds no entry to
        // counts.
        if (std::sscanf(text, "%ld %ld", &transactions, &childTimeouts) == 2) {
            counts.push_back(transactions);
            timeouts += childTimeouts;
        }
        ::CloseHandle(each.output);
        ::CloseHandle(each.process.hProcess);
        ::CloseHandle(each.process.hThread);
    }
    ::CloseHandle(start);
    return contentionRow(counts, timeouts, seconds);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 6 && std::string(argv[1]) == "--child")
        return child(argv[2], std::string(argv[3]) == "floor", std::atoi(argv[4]), std::atof(argv[5]));
    if (argc < 2) {
        std::fprintf(stderr, "usage: win_contention_bench DLL [seconds] [repetitions] [counts]\n");
        return 2;
    }
    const char* dll = argv[1];
    double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
    int repetitions = argc > 3 ? std::atoi(argv[3]) : 3;
    std::vector<int> counts = processCounts(argc > 4 ? argv[4] : "1,4,16,64");
    {
        Library first(dll);  // creates gpib.ini; unloaded before the children start
        if (!first.ready()) {
            std::fprintf(stderr, "cannot load %s\n", dll);
            return 1;
        }
        configureBoardZero(first);
        ::FreeLibrary(first.handle);
    }
    std::map<std::pair<int, bool>, std::vector<ContentionRow>> rows;
    auto modeName = [](bool floor) { return floor ? "floor (mutex)" : "timed 5000 ms"; };
    printContentionHeader();
    // Repetitions are the outer loop, so a slow drift of the machine spreads over the counts and
    // modes instead of falling on one of them. Three repetitions of four counts in two modes make
    // 24 rows.
    for (int rep = 0; rep < repetitions; ++rep)
        for (int processes : counts)
            for (bool floor : {false, true}) {
                ContentionRow row = runRow(dll, floor, processes, seconds);
                rows[{processes, floor}].push_back(row);
                printContentionRow(rep, processes, modeName(floor), row);
            }
    printContentionSummaryHeader(repetitions, seconds);
    for (int processes : counts)
        for (bool floor : {false, true}) printContentionSummary(processes, modeName(floor), rows[{processes, floor}]);
    return 0;
}
