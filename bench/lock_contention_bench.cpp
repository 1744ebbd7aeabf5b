// The configuration lock under contention, beside its floor, in one run:
// N processes (1, 4, 16, 64) each doing lock + load + save + commit +
// unlock for a fixed time, with the timed wait the tools use (5000 ms) and
// with the blocking one; the floor is the same number of processes taking a
// blocking OFD lock and writing the same bytes durably by hand. Per row:
// throughput, the fewest and most transactions of one process against the
// mean, and the waits that timed out. Rows alternate, repeated; medians
// and spread close the run. Then the idle waiter: the context switches of
// a process that waits 2 s for a lock another process holds.
//
//   lock_contention_bench [seconds per row (10)] [repetitions (3)] [counts (1,4,16,64)]
#include "configure_board_zero.h"
#include "contention_rows.h"
#include "library_exports.h"
#include "posix_bench_folder.h"
#include "qor488config.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string folder;
std::string iniPath;

// QOR_BENCH_LIBRARY measures another build (a copy of an earlier one).
const char* libraryPath() {
    const char* given = std::getenv("QOR_BENCH_LIBRARY");
    return given && *given ? given : QOR_LIBRARY_PATH;
}

struct Library : LibraryExports {
    void* handle = nullptr;

    Library() {
        handle = dlopen(libraryPath(), RTLD_NOW | RTLD_LOCAL);
        if (handle) resolve([this](const char* name) { return dlsym(handle, name); });
    }
    bool ready() const { return handle && resolved(); }
};

enum class Mode { Timed, Blocking, Floor };
const char* modeName(Mode mode) {
    return mode == Mode::Timed ? "timed 5000 ms" : mode == Mode::Blocking ? "blocking" : "floor (OFD)";
}

using Clock = std::chrono::steady_clock;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Outcome {
    long transactions = 0;
    long timeouts = 0;
};

// One contending process: waits for the start, works until the end.
Outcome contend(Mode mode, int index, Clock::time_point end) {
    Outcome outcome;
    if (mode == Mode::Floor) {
        int fd = open((folder + "/.floor.lock").c_str(), O_RDWR | O_CREAT, 0666);
        std::string bytes = readAll(iniPath);
        std::string temporary = folder + "/floor." + std::to_string(index), target = folder + "/floor.ini";
        struct flock range = {};
        range.l_whence = SEEK_SET;
        range.l_len = 1;
        while (Clock::now() < end) {
            range.l_type = F_WRLCK;
            if (fcntl(fd, F_OFD_SETLKW, &range) != 0) continue;
            std::string read = readAll(iniPath);
            durableReplace(bytes, temporary, target, folder);
            range.l_type = F_UNLCK;
            fcntl(fd, F_OFD_SETLK, &range);
            ++outcome.transactions;
        }
        close(fd);
        return outcome;
    }
    Library library;
    if (!library.ready()) return outcome;
    while (Clock::now() < end) {
        int32_t status = 0;
        if (mode == Mode::Timed) {
            library.lockWithTimeout(5000, &status);
        } else {
            library.lock(&status);
        }
        if (status < 0) {
            ++outcome.timeouts;
            continue;
        }
        tBoardConfig board;
        library.loadBoard(0, 0, &board, &status);
        std::snprintf(board.boardName, sizeof board.boardName, "p%d-%ld", index, outcome.transactions);
        library.saveBoard(&board, 2, &status);
        library.commit(&status);
        library.unlock();
        ++outcome.transactions;
    }
    return outcome;
}

ContentionRow runRow(Mode mode, int processes, double seconds) {
    int results[2], start[2];
    if (pipe(results) != 0 || pipe(start) != 0) std::exit(1);
    std::vector<pid_t> children;
    for (int i = 0; i < processes; ++i) {
        pid_t child = fork();
        if (child == 0) {
            close(results[0]);
            close(start[1]);
            char go;
            if (read(start[0], &go, 1) != 1) _exit(1);
            Clock::time_point end =
                Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
            Outcome outcome = contend(mode, i, end);
            if (write(results[1], &outcome, sizeof outcome) != sizeof outcome) _exit(1);
            _exit(0);
        }
        children.push_back(child);
    }
    close(results[1]);
    close(start[0]);
    std::vector<char> go(processes, 'g');
    if (write(start[1], go.data(), go.size()) != static_cast<ssize_t>(go.size())) std::exit(1);
    close(start[1]);
    std::vector<Outcome> outcomes;
    Outcome outcome;
    while (read(results[0], &outcome, sizeof outcome) == sizeof outcome) outcomes.push_back(outcome);
    close(results[0]);
    for (pid_t child : children) waitpid(child, nullptr, 0);
    std::vector<long> transactions;
    long timeouts = 0;
    for (const Outcome& each : outcomes) {
        transactions.push_back(each.transactions);
        timeouts += each.timeouts;
    }
    return contentionRow(transactions, timeouts, seconds);
}

// A process that waits `holdMs` for a lock that another holds: its context
// switches while it waits (one is the sleep itself, one the wake-up).
long waiterSwitches(bool timed, int holdMs) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t holder = fork();
    if (holder == 0) {
        Library library;
        int32_t status = 0;
        library.lock(&status);
        char byte = 'h';
        if (write(ready[1], &byte, 1) != 1) _exit(1);
        usleep(holdMs * 1000);
        library.unlock();
        _exit(0);
    }
    char byte;
    if (read(ready[0], &byte, 1) != 1) return -1;
    int counts[2];
    if (pipe(counts) != 0) return -1;
    pid_t waiter = fork();
    if (waiter == 0) {
        Library library;
        struct rusage before, after;
        getrusage(RUSAGE_THREAD, &before);
        int32_t status = 0;
        if (timed) {
            library.lockWithTimeout(static_cast<uint32_t>(holdMs * 3), &status);
        } else {
            library.lock(&status);
        }
        getrusage(RUSAGE_THREAD, &after);
        long switches = (after.ru_nvcsw - before.ru_nvcsw) + (after.ru_nivcsw - before.ru_nivcsw);
        if (status < 0) switches = -1;
        library.unlock();
        if (write(counts[1], &switches, sizeof switches) != sizeof switches) _exit(1);
        _exit(0);
    }
    long switches = -1;
    if (read(counts[0], &switches, sizeof switches) != sizeof switches) switches = -1;
    waitpid(waiter, nullptr, 0);
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    close(counts[0]);
    close(counts[1]);
    return switches;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    int repetitions = argc > 2 ? std::atoi(argv[2]) : 3;
    std::vector<int> counts = processCounts(argc > 3 ? argv[3] : "1,4,16,64");
    folder = makePrivateFolder("contention-bench");
    if (folder.empty()) return 1;
    iniPath = folder + "/gpib.ini";
    // The library is set up in a child: loaded here, its open lock file
    // would be shared by every forked process, and so would its lock.
    pid_t setup = fork();
    if (setup == 0) {
        Library first;
        if (!first.ready()) {
            std::fprintf(stderr, "cannot load %s: %s\n", libraryPath(), dlerror());
            _exit(1);
        }
        _exit(configureBoardZero(first) == 0 ? 0 : 1);
    }
    int setupCode = -1;
    if (waitpid(setup, &setupCode, 0) != setup || !WIFEXITED(setupCode) || WEXITSTATUS(setupCode) != 0) return 1;
    const Mode modes[] = {Mode::Timed, Mode::Blocking, Mode::Floor};
    std::map<std::pair<int, Mode>, std::vector<ContentionRow>> rows;
    printContentionHeader();
    for (int rep = 0; rep < repetitions; ++rep)
        for (int processes : counts)
            for (Mode mode : modes) {
                ContentionRow row = runRow(mode, processes, seconds);
                rows[{processes, mode}].push_back(row);
                printContentionRow(rep, processes, modeName(mode), row);
            }
    printContentionSummaryHeader(repetitions, seconds);
    for (int processes : counts)
        for (Mode mode : modes) printContentionSummary(processes, modeName(mode), rows[{processes, mode}]);
    std::printf("\nidle waiter, 2000 ms behind a holder: context switches while waiting (sleep + wake-up = 2)\n");
    for (bool timed : {true, false}) {
        std::vector<double> switches;
        for (int rep = 0; rep < repetitions; ++rep) switches.push_back(static_cast<double>(waiterSwitches(timed, 2000)));
        std::printf("%-14s median %.0f (%.0f..%.0f)\n", timed ? "timed 6000 ms" : "blocking", median(switches),
                    *std::min_element(switches.begin(), switches.end()),
                    *std::max_element(switches.begin(), switches.end()));
    }
    std::error_code ignored;
    std::filesystem::remove_all(std::getenv("PROGRAMDATA"), ignored);
    return 0;
}
