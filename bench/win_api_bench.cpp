// Windows only: the DLL as callers meet it, each figure beside the floor it
// is judged against, timed with the performance counter (Google Benchmark
// is not packaged for MinGW). Run it under Wine with tools/win-bench.
//
// Floors:
// - start-up: mapping an image of the same size without running its entry
//   or resolving its imports (a copy of the DLL, LoadLibraryEx with
//   DONT_RESOLVE_DLL_REFERENCES), creating a named mutex, and reading
//   gpib.ini once; the DLL's figure is LoadLibrary of the DLL in this
//   process, which has not loaded shell32, as a plain C driver or a service
//   has not; the unload is outside both timings;
// - outermost lock + unlock: WaitForSingleObject on a named mutex, one
//   read of gpib.ini (open, read, close), ReleaseMutex;
// - transaction (lock, LoadBoard, SaveBoard, CommitChanges, unlock): the
//   bytes that the commit wrote, written by hand durably: CreateFile of a
//   temporary, WriteFile, FlushFileBuffers, MoveFileEx with
//   REPLACE_EXISTING and WRITE_THROUGH.
//
// Each iteration runs one step of the DLL and then one of its floor, so
// that the machine's drift falls on both. Each repetition gives the mean
// of its iterations; the program prints the median of the repetitions and
// their spread (lowest and highest ratio).
#include "configure_board_zero.h"
#include "qor488config.h"
#include "win_bench_files.h"

#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double nowMicroseconds() {
    static const double perSecond = [] {
        LARGE_INTEGER frequency;
        ::QueryPerformanceFrequency(&frequency);
        return static_cast<double>(frequency.QuadPart);
    }();
    LARGE_INTEGER counter;
    ::QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * 1e6 / perSecond;
}

std::string folder;
std::string iniPath;

// The named mutex of the floors, with a descriptor as the library's own.
HANDLE createFloorMutex() {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(
            "D:P(A;;0x001F0001;;;SY)(A;;0x001F0001;;;BA)(A;;0x00100001;;;AU)S:(ML;;NW;;;LW)", SDDL_REVISION_1,
            &descriptor, nullptr))
        return nullptr;
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    HANDLE mutex = ::CreateMutexExA(&attributes, "Global\\QOR488CONFIG_BenchFloorLock", 0,
                                    SYNCHRONIZE | MUTEX_MODIFY_STATE);
    ::LocalFree(descriptor);
    return mutex;
}

struct Exports {
    decltype(qor488config_LockQor488Config)* lock = nullptr;
    decltype(qor488config_UnlockQor488Config)* unlock = nullptr;
    decltype(qor488config_LoadBoard)* loadBoard = nullptr;
    decltype(qor488config_SaveBoard)* saveBoard = nullptr;
    decltype(qor488config_CommitChanges)* commit = nullptr;

    template <typename Function>
    static bool need(HMODULE library, const char* name, Function*& out) {
        out = reinterpret_cast<Function*>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
        return out != nullptr;
    }
    bool resolve(HMODULE library) {
        return need(library, "qor488config_LockQor488Config", lock) &&
               need(library, "qor488config_UnlockQor488Config", unlock) &&
               need(library, "qor488config_LoadBoard", loadBoard) &&
               need(library, "qor488config_SaveBoard", saveBoard) &&
               need(library, "qor488config_CommitChanges", commit);
    }
};

struct Figure {
    const char* name = "";
    std::vector<double> dll, floor, ratio;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One repetition of `iterations` pairs: `step` then `floorStep`, each
// timed, `between` untimed after each of them. Each step returns false
// when it failed.
template <typename Step, typename FloorStep, typename Between>
bool repetition(Figure& figure, int iterations, Step step, FloorStep floorStep, Between between) {
    double dll = 0, floor = 0;
    for (int i = 0; i < iterations; ++i) {
        double start = nowMicroseconds();
        if (!step()) return false;
        double done = nowMicroseconds();
        between();
        double floorStart = nowMicroseconds();
        if (!floorStep()) return false;
        double floorDone = nowMicroseconds();
        between();
        dll += done - start;
        floor += floorDone - floorStart;
    }
    figure.dll.push_back(dll / iterations);
    figure.floor.push_back(floor / iterations);
    figure.ratio.push_back(dll / floor);
    return true;
}

void print(const Figure& figure) {
    auto [low, high] = std::minmax_element(figure.ratio.begin(), figure.ratio.end());
    std::printf("%-34s %10.1f us %10.1f us %7.2fx  (%.2f-%.2f)\n", figure.name, median(figure.dll),
                median(figure.floor), median(figure.ratio), *low, *high);
}

bool fileCopy(const std::wstring& from, const std::wstring& to) { return ::CopyFileW(from.c_str(), to.c_str(), FALSE); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: win_api_bench DLL [REPETITIONS]\n");
        return 2;
    }
    std::wstring dll = argv[1];
    int repetitions = argc > 2 ? _wtoi(argv[2]) : 5;
    folder = configFolder();
    iniPath = folder + "\\gpib.ini";
    if (folder.empty()) {
        std::fprintf(stderr, "no ProgramData folder\n");
        return 1;
    }
    if (::GetModuleHandleA("shell32.dll")) {
        std::fprintf(stderr, "shell32 is loaded before the benchmark starts\n");
        return 1;
    }
    // The floor's image: a copy of the same size under another name, so
    // that the loader never takes it for the DLL.
    std::wstring floorImage = dll.substr(0, dll.find_last_of(L"\\/") + 1) + L"bench-floor-image.dll";
    if (!fileCopy(dll, floorImage)) {
        std::fprintf(stderr, "cannot copy the DLL\n");
        return 1;
    }
    // The installer's step: the folder; the library writes the default file.
    ::CreateDirectoryA(folder.substr(0, folder.find_last_of('\\')).c_str(), nullptr);
    ::CreateDirectoryA(folder.c_str(), nullptr);
    ::DeleteFileA(iniPath.c_str());

    // The first load writes the default gpib.ini; board 0 is configured so
    // that the transaction's load includes the hardware lookup.
    HMODULE library = ::LoadLibraryW(dll.c_str());
    Exports exports;
    if (!library || !exports.resolve(library)) {
        std::fprintf(stderr, "cannot load the DLL or its exports\n");
        return 1;
    }
    bool shell32 = ::GetModuleHandleA("shell32.dll") != nullptr;
    if (int32_t status = configureBoardZero(exports); status != 0) {
        std::fprintf(stderr, "cannot configure board 0 (%d)\n", status);
        return 1;
    }
    ::FreeLibrary(library);
    library = nullptr;

    Figure startup, lock, transaction;
    startup.name = "start-up (LoadLibrary)";
    lock.name = "outermost lock + unlock";
    transaction.name = "transaction";
    HANDLE floorMutex = nullptr;
    HMODULE floorModule = nullptr;
    for (int r = 0; r < repetitions; ++r) {
        bool ran = repetition(
            startup, 20, [&] { return (library = ::LoadLibraryW(dll.c_str())) != nullptr; },
            [&] {
                floorModule = ::LoadLibraryExW(floorImage.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
                floorMutex = createFloorMutex();
                return floorModule && floorMutex && readWhole(iniPath, nullptr);
            },
            [&] {
                if (library) ::FreeLibrary(library);
                if (floorModule) ::FreeLibrary(floorModule);
                if (floorMutex) ::CloseHandle(floorMutex);
                library = nullptr;
                floorModule = nullptr;
                floorMutex = nullptr;
            });
        if (!ran) {
            std::fprintf(stderr, "start-up failed\n");
            return 1;
        }
    }

    library = ::LoadLibraryW(dll.c_str());
    exports.resolve(library);
    floorMutex = createFloorMutex();
    std::string floorTarget = folder + "\\floor.ini";
    std::string floorTemporary = folder + "\\floor.TMP";
    std::string bytes;
    readWhole(iniPath, &bytes);
    long counter = 0;
    for (int r = 0; r < repetitions; ++r) {
        bool ran = repetition(
            lock, 200,
            [&] {
                int32_t status = 0;
                exports.lock(&status);
                exports.unlock();
                return status >= 0;
            },
            [&] {
                bool read = ::WaitForSingleObject(floorMutex, INFINITE) == WAIT_OBJECT_0 && readWhole(iniPath, nullptr);
                ::ReleaseMutex(floorMutex);
                return read;
            },
            [] {});
        ran = ran && repetition(
                         transaction, 50,
                         [&] {
                             int32_t status = 0;
                             tBoardConfig board;
                             exports.lock(&status);
                             exports.loadBoard(0, 0, &board, &status);
                             std::snprintf(board.boardName, sizeof board.boardName, "%ld", ++counter);
                             exports.saveBoard(&board, 2, &status);
                             exports.commit(&status);
                             exports.unlock();
                             return status == 0;
                         },
                         [&] {
                             HANDLE file = ::CreateFileA(floorTemporary.c_str(), GENERIC_WRITE, 0, nullptr,
                                                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
                             DWORD written = 0;
                             bool done = file != INVALID_HANDLE_VALUE &&
                                         ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                                                     nullptr) &&
                                         written == bytes.size() && ::FlushFileBuffers(file);
                             if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
                             return done && ::MoveFileExA(floorTemporary.c_str(), floorTarget.c_str(),
                                                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
                         },
                         // The bytes the commit wrote, read outside both timings.
                         [&] { readWhole(iniPath, &bytes); });
        if (!ran) {
            std::fprintf(stderr, "lock or transaction failed\n");
            return 1;
        }
    }
    ::CloseHandle(floorMutex);
    ::FreeLibrary(library);
    ::DeleteFileA(floorTarget.c_str());
    ::DeleteFileW(floorImage.c_str());

    std::printf("%d repetitions; medians of the repetitions' means, ratio spread in brackets\n", repetitions);
    std::printf("%-34s %13s %13s %8s\n", "figure", "DLL", "floor", "ratio");
    print(startup);
    print(lock);
    print(transaction);
    std::printf("shell32 loaded by the DLL: %s\n", shell32 ? "yes" : "no");
    return 0;
}
