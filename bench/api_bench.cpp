// The shared library as callers meet it, loaded with dlopen in a private
// PROGRAMDATA folder, each figure beside the floor it is judged against:
// - start-up and an outermost lock+unlock, each in turn with its floor:
//   reading gpib.ini once inside taking and giving back a named lock;
// - a full transaction against writing the same bytes durably by hand
//   (temporary file, fsync, rename, fsync of the folder), in turn;
// - LoadBoard of a configured board.
#include "configure_board_zero.h"
#include "library_exports.h"
#include "posix_bench_folder.h"
#include "package/module_entry.h"
#include "platform/plat_lock.h"
#include "records/board_record.h"
#include "store/gpib_ini_store.h"
#include "qor488config.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string folder;  // .../Varnholt/Qor-488.2
std::string iniPath;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The exports, resolved from one dlopen handle.
struct Library : LibraryExports {
    void* handle = nullptr;

    Library() {
        // QOR_BENCH_LIBRARY measures another build (a copy of an earlier one).
        const char* given = std::getenv("QOR_BENCH_LIBRARY");
        handle = dlopen(given && *given ? given : QOR_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle) resolve([this](const char* name) { return dlsym(handle, name); });
    }
    ~Library() {
        if (handle) dlclose(handle);
    }
    bool ready() const { return handle && resolved(); }
};

using Clock = std::chrono::steady_clock;

// The floor of start-up and of an outermost lock: open, read and close
// gpib.ini inside an uncontended acquire and release of a machine-wide
// named lock of the library's own kind, kept in the same folder.
class Floor {
public:
    explicit Floor(size_t readSize = 64 * 1024) : buffer_(readSize + 1) {
        int32_t status = 0;
        PlatSetup setup = {1, 0, kPlatLockNamed, "QOR488CONFIG_BenchFloorLock", 0};
        named_ = platLockOpen(setup, &status, folder.c_str());
    }
    ~Floor() { platLockClose(named_, nullptr); }
    bool ready() const { return named_ != nullptr; }
    const char* step() {
        int32_t status = 0;
        named_->acquire(0xFFFFFFFF, &status);
        FILE* file = std::fopen(iniPath.c_str(), "rb");
        if (file) {
            benchmark::DoNotOptimize(std::fread(buffer_.data(), 1, buffer_.size(), file));
            std::fclose(file);
        }
        named_->release(&status);
        return file ? nullptr : "gpib.ini missing";
    }

private:
    PlatLock* named_ = nullptr;
    std::vector<char> buffer_;
};

// Rows judged against a floor run both in turn, one of each per iteration,
// so that the machine's changing speed falls on both alike: `operation`
// (timed), then `between` (not timed), then `floorStep` (timed apart); each
// gives null or what failed. The row's time is the operation's; floor_us
// and ratio come from the same iterations.
template <typename Operation, typename Between, typename FloorStep>
void runAgainstFloor(benchmark::State& state, Operation operation, Between between, FloorStep floorStep) {
    Clock::duration measured{}, floors{};
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        const char* failed = operation();
        Clock::time_point done = Clock::now();
        if (failed) return state.SkipWithError(failed);
        between();
        Clock::time_point floorStart = Clock::now();
        if ((failed = floorStep())) return state.SkipWithError(failed);
        Clock::time_point end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(done - start).count());
        measured += done - start;
        floors += end - floorStart;
    }
    double floorSeconds = std::chrono::duration<double>(floors).count();
    state.counters["floor_us"] = floorSeconds * 1e6 / static_cast<double>(state.iterations());
    state.counters["ratio"] = std::chrono::duration<double>(measured).count() / floorSeconds;
}

// Start-up as the load hooks run it (the module entry's attach: stages 0
// and 2 with their log lines; lock, store, first load of gpib.ini), with
// the detach outside the timing. A C++ shared library stays mapped after
// dlclose, so a dlopen loop would not load it again; the internal
// library's entry is the same code. Timed by hand: pausing the benchmark's
// own clock around the unload would add its cost to every iteration.
void BM_Startup_AgainstFloor(benchmark::State& state) {
    Floor floor;
    if (!floor.ready()) return state.SkipWithError("named lock failed");
    runAgainstFloor(
        state, [] { return moduleEntry(ModuleProcessAttach, nullptr) ? nullptr : "start failed"; },
        [] {
            moduleEntry(ModuleProcessDetach, nullptr);
            // A new process starts without a loaded file and with a default cache.
            gpibIniStore.replaceCurrent(nullptr);
            for (tBoardConfig& slot : gpibIniStore.boardCache) boardFullDefault(&slot);
        },
        [&] { return floor.step(); });
}
BENCHMARK(BM_Startup_AgainstFloor)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_Store_OutermostLockAgainstFloor(benchmark::State& state) {
    Library library;
    if (!library.ready()) return state.SkipWithError("library not loaded");
    Floor floor;
    if (!floor.ready()) return state.SkipWithError("named lock failed");
    runAgainstFloor(
        state,
        [&] {
            int32_t status = 0;
            library.lock(&status);
            library.unlock();
            return status < 0 ? "lock failed" : nullptr;
        },
        [] {}, [&] { return floor.step(); });
}
BENCHMARK(BM_Store_OutermostLockAgainstFloor)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_Api_LoadBoard(benchmark::State& state) {
    Library library;
    if (!library.ready()) return state.SkipWithError("library not loaded");
    configureBoardZero(library);
    int32_t status = 0;
    library.lock(&status);
    tBoardConfig board;
    for (auto _ : state) {
        status = 0;
        library.loadBoard(0, 0, &board, &status);
        benchmark::DoNotOptimize(board);
    }
    library.unlock();
    if (status != 0 || board.boardType != 0x5B) state.SkipWithError("board not configured");
}
BENCHMARK(BM_Api_LoadBoard);


// A transaction and the floor in turn (the disk's changing latency falls
// on both alike).
void BM_Api_TransactionAgainstFloor(benchmark::State& state) {
    Library library;
    if (!library.ready()) return state.SkipWithError("library not loaded");
    configureBoardZero(library);
    std::string target = folder + "/floor.ini";
    std::string temporary = folder + "/floor.ini.tmp";
    std::string bytes;
    long counter = 0;
    runAgainstFloor(
        state,
        [&] {
            int32_t status = 0;
            library.lock(&status);
            tBoardConfig board;
            library.loadBoard(0, 0, &board, &status);
            std::snprintf(board.boardName, sizeof board.boardName, "%ld", ++counter);
            library.saveBoard(&board, 2, &status);
            library.commit(&status);
            library.unlock();
            return status != 0 ? "transaction failed" : nullptr;
        },
        // The bytes the commit wrote, read outside both timings.
        [&] { bytes = readAll(iniPath); },
        [&] { return durableReplace(bytes, temporary, target, folder) ? nullptr : "floor write failed"; });
    unlink(target.c_str());
}
BENCHMARK(BM_Api_TransactionAgainstFloor)->UseManualTime()->Unit(benchmark::kMicrosecond);

// gpib.ini grown to about `size` bytes: the defaults, then as many
// configured board sections as it takes (a station's 100 boards and 32
// device templates come to 76.8 KB).
std::string fileOfSize(const std::string& defaults, size_t size) {
    std::string text = defaults;
    for (long n = 100; text.size() < size; ++n) {
        char section[512];
        std::snprintf(section, sizeof section,
                      "\r\n[GPIB%ld]\r\nAUTOPOLL=Yes\r\nBoardName=Bench board %ld\r\nBoardType=0x5B\r\n"
                      "CICPROT=No\r\nEOSchar=0\r\nEOScmp=7-bit\r\nEOSrd=No\r\nEOSwrt=No\r\nEOT=Yes\r\n"
                      "PAD=0\r\nSAD=None\r\nSC=Yes\r\nSerialNumber=0x%08lX\r\nTIMING=500nsec\r\nTMO=10sec\r\n",
                      n, n, static_cast<unsigned long>(n));
        text += section;
    }
    return text;
}

// An outermost lock + unlock of an unchanged file of the row's size, in
// turn with its floor: taking and giving back a named lock around reading
// the same file whole.
void BM_Store_UnchangedLockBySize(benchmark::State& state) {
    Library library;
    if (!library.ready()) return state.SkipWithError("library not loaded");
    std::string defaults = readAll(iniPath);
    std::string text = fileOfSize(defaults, static_cast<size_t>(state.range(0)));
    {
        std::ofstream out(iniPath, std::ios::binary | std::ios::trunc);
        out << text;
    }
    int32_t status = 0;
    library.lock(&status);  // loads it once
    library.unlock();
    Floor floor(text.size());
    if (status < 0 || !floor.ready()) return state.SkipWithError("lock failed");
    runAgainstFloor(
        state,
        [&] {
            int32_t lockStatus = 0;
            library.lock(&lockStatus);
            library.unlock();
            return lockStatus < 0 ? "lock failed" : nullptr;
        },
        [] {}, [&] { return floor.step(); });
    state.counters["bytes"] = static_cast<double>(text.size());
    std::ofstream restore(iniPath, std::ios::binary | std::ios::trunc);
    restore << defaults;
}
BENCHMARK(BM_Store_UnchangedLockBySize)
    ->Arg(8000)
    ->Arg(62800)
    ->Arg(76800)
    ->Arg(824000)
    ->Arg(7700000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);


}  // namespace

int main(int argc, char** argv) {
    folder = makePrivateFolder("api-bench");
    if (folder.empty()) {
        std::fprintf(stderr, "cannot create a private PROGRAMDATA folder\n");
        return 1;
    }
    iniPath = folder + "/gpib.ini";
    {
        Library first;  // creates the default gpib.ini
        if (!first.ready()) {
            std::fprintf(stderr, "cannot load %s: %s\n", QOR_LIBRARY_PATH, dlerror());
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(std::getenv("PROGRAMDATA"), ignored);
    return 0;
}
