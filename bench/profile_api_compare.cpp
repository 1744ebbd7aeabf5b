// Windows only: LoadBoard of a configured board beside reading the same 19
// keys of the same gpib.ini through the Windows profile API, timed with the
// performance counter in one run. Google Benchmark is not packaged for
// MinGW, so this program prints its own figures; run it under Wine.
#include "qor488config.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// These names must stay in step with the count of 19 printed at the end, and with the section that
// the profile loop reads.
const char* const kBoardKeys[] = {"AUTOPOLL", "BoardName",     "BoardType", "CICPROT", "CompatibleType",
                                  "EOSchar",  "EOScmp",        "EOSrd",     "EOSwrt",  "EOT",
                                  "HSCableLength", "PAD",      "PPollTime", "SAD",     "SC",
                                  "SerialNumber", "SRE",       "TIMING",    "TMO"};

// Turns a span of counter ticks into seconds per round. With a frequency of 10,000,000 and 100
// rounds, 5,000 ticks give 0.000005 s. The cast to double comes before the divisions, so short
// spans are not cut to zero.
double secondsPer(LARGE_INTEGER start, LARGE_INTEGER end, long rounds) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart / rounds;
}

// `Function` is deduced from the caller's pointer, so each export gets the type declared in the
// header. A missing export leaves `out` null and returns false.
template <typename Function>
bool need(HMODULE library, const char* name, Function*& out) {
    void* found = reinterpret_cast<void*>(GetProcAddress(library, name));
    out = reinterpret_cast<Function*>(found);
    return found != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const char* dll = argc > 1 ? argv[1] : "qor488config.dll";
    long rounds = argc > 2 ? std::atol(argv[2]) : 2000;
    HMODULE library = LoadLibraryA(dll);
    if (!library) {
        std::fprintf(stderr, "cannot load %s\n", dll);
        return 1;
    }
    decltype(qor488config_LockQor488Config)* lock;
    decltype(qor488config_UnlockQor488Config)* unlock;
    decltype(qor488config_LoadBoard)* loadBoard;
    decltype(qor488config_SaveBoard)* saveBoard;
    decltype(qor488config_CommitChanges)* commit;
    if (!need(library, "qor488config_LockQor488Config", lock) ||
        !need(library, "qor488config_UnlockQor488Config", unlock) ||
        !need(library, "qor488config_LoadBoard", loadBoard) || !need(library, "qor488config_SaveBoard", saveBoard) ||
        !need(library, "qor488config_CommitChanges", commit)) {
        std::fprintf(stderr, "missing export\n");
        return 1;
    }

    // Configure GPIB0 so that the load includes the hardware lookup.
    int32_t status = 0;
    // This lock is held through the configuration and the timed loads, so the LoadBoard figure
    // contains no outermost locking.
    lock(&status);
    tBoardConfig board;
    loadBoard(0, 0, &board, &status);
    // Whatever status the first load gave must not carry over into the save, the commit and the
    // check after them.
    status = 0;
    board.boardType = 0x5B;
    board.serialNumber = 0x1234;
    saveBoard(&board, 2, &status);
    // The commit comes before both measurements, because the profile API reads GPIB0 from the file
    // and not from the library.
    commit(&status);
    if (status != 0) {
        std::fprintf(stderr, "could not configure GPIB0: %d\n", static_cast<int>(status));
        return 1;
    }

    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    // `status` is not reset between rounds; its final value decides the exit code.
    for (long i = 0; i < rounds; ++i) loadBoard(0, 0, &board, &status);
    QueryPerformanceCounter(&end);
    double library_s = secondsPer(start, end, rounds);
    unlock();

    char folder[MAX_PATH];
    if (!GetEnvironmentVariableA("ProgramData", folder, sizeof folder)) std::strcpy(folder, "C:\\ProgramData");
    std::string path = std::string(folder) + "\\Varnholt\\Qor-488.2\\gpib.ini";
    char value[256];
    // The profile loop runs a twentieth of the rounds but at least one: 2000 gives 100, and 10
    // gives 1. Each mean is divided by its own count, so the two stay comparable.
    long profileRounds = rounds / 20 > 0 ? rounds / 20 : 1;
    QueryPerformanceCounter(&start);
    for (long i = 0; i < profileRounds; ++i)
        for (const char* key : kBoardKeys) GetPrivateProfileStringA("GPIB0", key, "", value, sizeof value, path.c_str());
    QueryPerformanceCounter(&end);
    double profile_s = secondsPer(start, end, profileRounds);

    std::printf("LoadBoard (19 keys + hardware lookup): %.2f us\n", library_s * 1e6);
    std::printf("GetPrivateProfileStringA, same 19 keys: %.2f us\n", profile_s * 1e6);
    // Above 1 means that LoadBoard took less time than the profile calls, although it also does
    // the hardware lookup.
    std::printf("ratio: %.0fx\n", profile_s / library_s);
    FreeLibrary(library);
    return status == 0 ? 0 : 1;
}
