// Peak memory and time against the size of gpib.ini, in one run: the
// tool's commands (check, list, export, apply --check, set, apply) as processes, and
// the library's load and load + commit in a process of its own. Each
// figure is the peak resident set beyond the same process's with the
// default file, divided by the file's size; times give the log-log slope
// between sizes (1.0: linear). Sizes alternate within each repetition.
//
//   memory_bench [repetitions (3)] [sizes in KB (765,4200,21000)]
#include "bench_median.h"
#include "library_exports.h"
#include "posix_bench_folder.h"
#include "qor488config.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

// Measures how peak memory and run time grow with gpib.ini by running the tool's commands and the
// library in child processes. main first records base peaks with a tiny file, then, for each
// repetition and size, writes the file anew before each run and files the figures under row name
// and size. Medians, ranges and the time slope are printed from those maps at the end. The three
// paths are set early in main, before anything uses them.
std::string folder, iniPath, exportPath;

// A hand-edited station grown to `size` bytes: board sections with
// comments and blank lines between, as an administrator keeps them.
std::string handEdited(size_t size) {
    std::string text;
    // Adds whole sections, so the text ends at or a little past the wanted size; a size of 1 gives
    // the section of board 0 alone.
    for (long n = 0; text.size() < size; ++n) {
        char section[640];
        // A section must fit in 640 bytes with its terminator: snprintf would cut a longer one
        // short and the file would lose keys.
        std::snprintf(section, sizeof section,
                      "; board %ld, rack %ld\r\n[GPIB%ld]\r\nAUTOPOLL=Yes\r\nBoardName=Rack board %ld\r\n"
                      "BoardType=0x5B\r\nCICPROT=No\r\nCompatibleType=0xFF\r\nEOSchar=0\r\nEOScmp=7-bit\r\n"
                      "EOSrd=No\r\nEOSwrt=No\r\nEOT=Yes\r\nHSCableLength=Off\r\nPAD=0\r\nPPollTime=Default\r\n"
                      "SAD=None\r\nSC=Yes\r\nSerialNumber=0x%08lX\r\nSRE=No\r\nTIMING=500nsec\r\nTMO=10sec\r\n\r\n",
                      n, n / 16, n, n, static_cast<unsigned long>(n));
        text += section;
    }
    return text;
}

struct Run {
    long peakKb = 0;
    double seconds = 0;
};

using Clock = std::chrono::steady_clock;

// Runs the tool with its output thrown away. wait4 reports the usage of this one child, where
// RUSAGE_CHILDREN would give the highest peak of all children waited for so far. The time includes
// the fork and the start of the program.
Run runTool(const std::vector<std::string>& arguments) {
    Clock::time_point start = Clock::now();
    pid_t child = fork();
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        std::string tool = QOR_TOOL_PATH;
        argv.push_back(tool.data());
        // execv takes non-const pointers but leaves the strings alone; they stay alive because the
        // child has its own copy of the caller's memory.
        for (const std::string& each : arguments) argv.push_back(const_cast<char*>(each.c_str()));
        argv.push_back(nullptr);
        execv(tool.c_str(), argv.data());
        // Reached only if execv fails; _exit keeps the child from flushing output buffers copied
        // from the parent.
        _exit(127);
    }
    int code = 0;
    struct rusage usage;
    wait4(child, &code, 0, &usage);
    Run run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.peakKb = usage.ru_maxrss;
    return run;
}

// The library in a child: peak after dlopen, after the outermost lock
// (the load) and after a save + commit.
struct LibraryPeaks {
    // Peaks only rise within a process, so each figure is at least as high as the one before it.
    long opened = 0, loaded = 0, committed = 0;
};

// A new child for each call keeps one run's peak out of the next, since a process cannot lower its
// own. The struct comes back as raw bytes through a pipe, which works because both ends are the
// same program.
LibraryPeaks runLibrary() {
    int results[2];
    if (pipe(results) != 0) std::exit(1);
    pid_t child = fork();
    if (child == 0) {
        LibraryPeaks peaks;
        auto peak = [] {
            struct rusage usage;
            getrusage(RUSAGE_SELF, &usage);
            return usage.ru_maxrss;
        };
        void* handle = dlopen(QOR_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!handle) _exit(1);
        LibraryExports library;
        library.resolve([handle](const char* name) { return dlsym(handle, name); });
        if (!library.resolved()) _exit(1);
        // Loading the library loads gpib.ini already (its start-up): the
        // lock then finds the file unchanged, so "loaded" is that load.
        peaks.opened = peak();
        int32_t status = 0;
        library.lock(&status);
        // Read while the lock is still held and before any change, so the commit's share can be
        // told apart from the load's.
        peaks.loaded = peak();
        tBoardConfig board;
        library.loadBoard(0, 0, &board, &status);
        std::snprintf(board.boardName, sizeof board.boardName, "%s", "Changed");
        library.saveBoard(&board, 2, &status);
        library.commit(&status);
        peaks.committed = peak();
        library.unlock();
        if (write(results[1], &peaks, sizeof peaks) != sizeof peaks) _exit(1);
        _exit(0);
    }
    // With the parent's write end closed, read returns 0 if the child dies before writing, and the
    // peaks become zeros; left open, it would wait forever.
    close(results[1]);
    LibraryPeaks peaks;
    if (read(results[0], &peaks, sizeof peaks) != sizeof peaks) peaks = {};
    close(results[0]);
    waitpid(child, nullptr, 0);
    return peaks;
}

// The stream closes on return, so the text has been handed to the system before the next child
// opens the file.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace

int main(int argc, char** argv) {
    int repetitions = argc > 1 ? std::atoi(argv[1]) : 3;
    std::vector<size_t> sizes = {765000, 4200000, 21000000};
    if (argc > 2) {
        // A given list replaces the defaults. Its items count thousands of bytes, not 1024s: "765"
        // gives 765000.
        sizes.clear();
        std::stringstream list(argv[2]);
        std::string item;
        while (std::getline(list, item, ',')) sizes.push_back(static_cast<size_t>(std::atol(item.c_str())) * 1000);
    }
    folder = makePrivateFolder("memory-bench");
    if (folder.empty()) return 1;
    iniPath = folder + "/gpib.ini";
    exportPath = std::string(std::getenv("PROGRAMDATA")) + "/export.json";
    // The first string of each entry is both the printed label and the key of the result maps, so
    // it must be unique.
    const std::vector<std::pair<std::string, std::vector<std::string>>> commands = {
        {"check", {"check"}},
        {"list", {"list"}},
        {"export", {"export"}},
        {"apply --check", {"apply", "--check", exportPath}},
        {"set board (commit)", {"set", "board", "0", "PAD=3", "--force"}},
        // The default file's export: every board beyond 0 is removed.
        {"apply (commit)", {"apply", exportPath, "--force"}},
        {"set board --dry-run", {"set", "board", "0", "PAD=3", "--dry-run"}},
    };
    // The default file's peaks, the base every figure is measured above.
    runTool({"init"});
    // Replaces the file in place after init with a single hand-edited section, so the base peaks
    // belong to a file of one board.
    std::string small = handEdited(1);
    writeFile(iniPath, small);
    // Creates the export file, because the open below does not pass O_CREAT.
    std::ofstream(exportPath) << "{}";
    {
        int out = open(exportPath.c_str(), O_WRONLY | O_TRUNC);
        pid_t child = fork();
        if (child == 0) {
            // The tool's export goes to standard output, which is pointed at the file that the
            // apply commands read.
            dup2(out, 1);
            execl(QOR_TOOL_PATH, QOR_TOOL_PATH, "export", static_cast<char*>(nullptr));
            _exit(127);
        }
        waitpid(child, nullptr, 0);
        close(out);
    }
    std::map<std::string, long> base;
    for (const auto& command : commands) base[command.first] = runTool(command.second).peakKb;
    LibraryPeaks libraryBase = runLibrary();

    std::map<std::pair<std::string, size_t>, std::vector<double>> ratio, seconds;
    for (int rep = 0; rep < repetitions; ++rep) {
        for (size_t size : sizes) {
            std::string text = handEdited(size);
            for (const auto& command : commands) {
                // Some commands change gpib.ini, so each one starts from the same text again.
                writeFile(iniPath, text);
                Run run = runTool(command.second);
                // Kilobytes become bytes before the division: 12000 KB above the base with a file
                // of 4200000 bytes gives about 2.93 file sizes.
                ratio[{command.first, size}].push_back((run.peakKb - base[command.first]) * 1024.0 /
                                                       static_cast<double>(text.size()));
                seconds[{command.first, size}].push_back(run.seconds);
            }
            writeFile(iniPath, text);
            LibraryPeaks peaks = runLibrary();
            double bytes = static_cast<double>(text.size());
            ratio[{"library load", size}].push_back((peaks.loaded - libraryBase.loaded) * 1024.0 / bytes);
            ratio[{"library load + commit", size}].push_back((peaks.committed - libraryBase.committed) * 1024.0 /
                                                             bytes);
            // Both peaks come from the same process, so no base is taken off; 0 means that the
            // commit stayed within the load's peak.
            ratio[{"commit beyond load", size}].push_back((peaks.committed - peaks.loaded) * 1024.0 / bytes);
        }
    }
    std::printf("peak resident memory beyond the default file's, in file sizes (median of %d; min..max)\n",
                repetitions);
    std::printf("%-22s", "");
    for (size_t size : sizes) std::printf(" %20.1f KB", static_cast<double>(size) / 1000);
    std::printf("\n");
    std::vector<std::string> rows;
    for (const auto& command : commands) rows.push_back(command.first);
    // These names must match the keys filled above: operator[] would make an empty list for an
    // unknown one, and the minimum below needs a value.
    rows.insert(rows.end(), {"library load", "library load + commit", "commit beyond load"});
    for (const std::string& row : rows) {
        std::printf("%-22s", row.c_str());
        for (size_t size : sizes) {
            const std::vector<double>& v = ratio[{row, size}];
            std::printf("   %6.2fx (%5.2f..%5.2f)", median(v), *std::min_element(v.begin(), v.end()),
                        *std::max_element(v.begin(), v.end()));
        }
        std::printf("\n");
    }
    std::printf("\ntime (median, s) and log-log slope from the smallest to the largest size\n");
    for (const auto& command : commands) {
        std::printf("%-22s", command.first.c_str());
        for (size_t size : sizes) std::printf(" %10.4f", median(seconds[{command.first, size}]));
        double first = median(seconds[{command.first, sizes.front()}]);
        double last = median(seconds[{command.first, sizes.back()}]);
        // From 765 KB to 21000 KB the size grows 27.45 times: a time going from 0.1 s to 2.745 s
        // gives slope 1, while quadratic growth would give 2.
        std::printf("   slope %.2f\n", std::log(last / first) / std::log(static_cast<double>(sizes.back()) /
                                                                         static_cast<double>(sizes.front())));
    }
    std::error_code ignored;
    // Takes the whole private tree, gpib.ini and the export included; with an error code passed, a
    // failed removal does not throw.
    std::filesystem::remove_all(std::getenv("PROGRAMDATA"), ignored);
    return 0;
}
