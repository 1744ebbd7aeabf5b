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
#include "qor488config.h"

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

const char kStartEvent[] = "Local\\QorContentionBenchStart";
const char kFloorMutex[] = "Local\\QorContentionBenchFloor";

struct Library {
    HMODULE handle = nullptr;
    decltype(&qor488config_LockQor488Config) lock = nullptr;
    decltype(&qor488config_LockQor488ConfigWithTimeout) lockWithTimeout = nullptr;
    decltype(&qor488config_UnlockQor488Config) unlock = nullptr;
    decltype(&qor488config_LoadBoard) loadBoard = nullptr;
    decltype(&qor488config_SaveBoard) saveBoard = nullptr;
    decltype(&qor488config_CommitChanges) commit = nullptr;

    explicit Library(const char* path) {
        handle = ::LoadLibraryA(path);
        if (!handle) return;
        auto get = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                reinterpret_cast<void*>(::GetProcAddress(handle, name)));
        };
        get(lock, "qor488config_LockQor488Config");
        get(lockWithTimeout, "qor488config_LockQor488ConfigWithTimeout");
        get(unlock, "qor488config_UnlockQor488Config");
        get(loadBoard, "qor488config_LoadBoard");
        get(saveBoard, "qor488config_SaveBoard");
        get(commit, "qor488config_CommitChanges");
    }
    bool ready() const { return handle && lock && lockWithTimeout && unlock && loadBoard && saveBoard && commit; }
};

std::string configFolder() {
    char base[MAX_PATH];
    DWORD size = sizeof base;
    if (::RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList",
                       "ProgramData", RRF_RT_REG_SZ, nullptr, base, &size) != ERROR_SUCCESS)
        return "";
    return std::string(base) + "\\Varnholt\\Qor-488.2";
}

std::string readWhole(const std::string& path) {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "";
    char buffer[64 * 1024];
    DWORD got = 0;
    ::ReadFile(file, buffer, sizeof buffer, &got, nullptr);
    ::CloseHandle(file);
    return std::string(buffer, got);
}

bool durableReplace(const std::string& bytes, const std::string& temporary, const std::string& target) {
    HANDLE file = ::CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              ::FlushFileBuffers(file);
    ::CloseHandle(file);
    return ok && ::MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// One contending process: "tx timeouts" on standard output.
int child(const char* dll, bool floor, int index, double seconds) {
    HANDLE start = ::OpenEventA(SYNCHRONIZE, FALSE, kStartEvent);
    if (!start) return 1;
    std::string folder = configFolder(), ini = folder + "\\gpib.ini";
    Library library(dll);
    if (!floor && !library.ready()) return 1;
    HANDLE mutex = floor ? ::CreateMutexA(nullptr, FALSE, kFloorMutex) : nullptr;
    std::string bytes = readWhole(ini);
    std::string temporary = folder + "\\floor." + std::to_string(index), target = folder + "\\floor.ini";
    ::WaitForSingleObject(start, INFINITE);
    ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
    long transactions = 0, timeouts = 0;
    while (::GetTickCount64() < end) {
        if (floor) {
            DWORD waited = ::WaitForSingleObject(mutex, 5000);
            if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
                ++timeouts;
                continue;
            }
            readWhole(ini);
            durableReplace(bytes, temporary, target);
            ::ReleaseMutex(mutex);
        } else {
            int32_t status = 0;
            library.lockWithTimeout(5000, &status);
            if (status < 0) {
                ++timeouts;
                continue;
            }
            tBoardConfig board;
            library.loadBoard(0, 0, &board, &status);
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

struct Row {
    double perSecond = 0, minOverMean = 0, maxOverMin = 0;
    long fewest = 0, most = 0, timeouts = 0;
};

Row runRow(const char* dll, bool floor, int processes, double seconds) {
    HANDLE start = ::CreateEventA(nullptr, TRUE, FALSE, kStartEvent);
    char self[MAX_PATH];
    ::GetModuleFileNameA(nullptr, self, sizeof self);
    struct Running {
        PROCESS_INFORMATION process;
        HANDLE output;
    };
    std::vector<Running> running;
    for (int i = 0; i < processes; ++i) {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        HANDLE readEnd = nullptr, writeEnd = nullptr;
        ::CreatePipe(&readEnd, &writeEnd, &inherit, 0);
        ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = writeEnd;
        startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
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
    Row row;
    for (Running& each : running) {
        ::WaitForSingleObject(each.process.hProcess, INFINITE);
        char text[64] = "";
        DWORD got = 0;
        ::ReadFile(each.output, text, sizeof text - 1, &got, nullptr);
        text[got] = 0;
        long transactions = 0, timeouts = 0;
        if (std::sscanf(text, "%ld %ld", &transactions, &timeouts) == 2) {
            counts.push_back(transactions);
            row.timeouts += timeouts;
        }
        ::CloseHandle(each.output);
        ::CloseHandle(each.process.hProcess);
        ::CloseHandle(each.process.hThread);
    }
    ::CloseHandle(start);
    if (counts.empty()) return row;
    long total = 0;
    row.fewest = *std::min_element(counts.begin(), counts.end());
    row.most = *std::max_element(counts.begin(), counts.end());
    for (long count : counts) total += count;
    double mean = static_cast<double>(total) / static_cast<double>(counts.size());
    row.perSecond = static_cast<double>(total) / seconds;
    row.minOverMean = mean > 0 ? static_cast<double>(row.fewest) / mean : 0;
    row.maxOverMin = row.fewest > 0 ? static_cast<double>(row.most) / static_cast<double>(row.fewest) : INFINITY;
    return row;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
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
    std::vector<int> counts = {1, 4, 16, 64};
    if (argc > 4) {
        counts.clear();
        std::stringstream list(argv[4]);
        std::string item;
        while (std::getline(list, item, ',')) counts.push_back(std::atoi(item.c_str()));
    }
    {
        Library first(dll);  // creates gpib.ini; unloaded before the children start
        if (!first.ready()) {
            std::fprintf(stderr, "cannot load %s\n", dll);
            return 1;
        }
        configureBoardZero(first);
        ::FreeLibrary(first.handle);
    }
    std::map<std::pair<int, bool>, std::vector<Row>> rows;
    std::printf("%-5s %-4s %-14s %10s %8s %8s %10s %10s %8s\n", "rep", "N", "mode", "tx/s", "fewest", "most",
                "min/mean", "max/min", "timeouts");
    for (int rep = 0; rep < repetitions; ++rep)
        for (int processes : counts)
            for (bool floor : {false, true}) {
                Row row = runRow(dll, floor, processes, seconds);
                rows[{processes, floor}].push_back(row);
                std::printf("%-5d %-4d %-14s %10.1f %8ld %8ld %10.3f %10.2f %8ld\n", rep, processes,
                            floor ? "floor (mutex)" : "timed 5000 ms", row.perSecond, row.fewest, row.most,
                            row.minOverMean, row.maxOverMin, row.timeouts);
                std::fflush(stdout);
            }
    std::printf("\nmedians (spread min..max) over %d repetitions of %.0f s\n", repetitions, seconds);
    for (int processes : counts)
        for (bool floor : {false, true}) {
            std::vector<double> tx, minMean, maxMin;
            long timeouts = 0;
            for (const Row& row : rows[{processes, floor}]) {
                tx.push_back(row.perSecond);
                minMean.push_back(row.minOverMean);
                maxMin.push_back(row.maxOverMin);
                timeouts += row.timeouts;
            }
            std::printf("%-4d %-14s tx/s %.1f (%.1f..%.1f)  min/mean %.2f (%.2f..%.2f)  max/min %.2f  timeouts %ld\n",
                        processes, floor ? "floor (mutex)" : "timed 5000 ms", median(tx),
                        *std::min_element(tx.begin(), tx.end()), *std::max_element(tx.begin(), tx.end()),
                        median(minMean), *std::min_element(minMean.begin(), minMean.end()),
                        *std::max_element(minMean.begin(), minMean.end()), median(maxMin), timeouts);
        }
    return 0;
}
