/* A C driver built as Visual Studio builds it (MSVC target, its ABI and
 * layout rules) against the installed header and qor488config.lib. No MSVC
 * runtime exists here: the program has an entry of its own and calls only
 * kernel32, so it needs nothing beside the DLL. */
#include "qor488config.h"

/* The records as Visual Studio lays them out, field by field (the header
 * checks each offset too). */
typedef char msvcBoardSize[sizeof(tBoardConfig) == 427 ? 1 : -1];
typedef char msvcDeviceSize[sizeof(tDeviceConfig) == 23 ? 1 : -1];
typedef char msvcSerialNumber[offsetof(tBoardConfig, serialNumber) == 27 ? 1 : -1];
typedef char msvcFirmware[offsetof(tBoardConfig, cachedFirmwareVersion) == 411 ? 1 : -1];
typedef char msvcDeviceTmo[offsetof(tDeviceConfig, tmo) == 21 ? 1 : -1];
#if !defined(_MSC_VER)
#error "not built in MSVC mode"
#endif

__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* bytes, unsigned long size, unsigned long* written,
                                              void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

static void say(const char* text) {
    unsigned long length = 0, written = 0;
    while (text[length]) ++length;
    WriteFile(GetStdHandle((unsigned long)-11), text, length, &written, 0);
}

static void sayNumber(long value) {
    char digits[16];
    int at = 15;
    unsigned long magnitude = value < 0 ? (unsigned long)-value : (unsigned long)value;
    digits[at] = 0;
    do {
        digits[--at] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0) digits[--at] = '-';
    say(digits + at);
}

void __stdcall consumerStart(void) {
    int32_t status = 0;
    PlatVersion current = qor488config_GetCurrentVersion(&status);
    PlatVersion wanted;
    tBoardConfig board;
    char detail[160];
    wanted.packed = QOR488CONFIG_VERSION;
    qor488config_CompareVersion(&wanted, &wanted, &status, "msvc");
    say("version ");
    sayNumber(current.packed == QOR488CONFIG_VERSION ? 1 : 0);
    say(" compare ");
    sayNumber(status);
    qor488config_LockQor488ConfigWithTimeout(5000, &status);
    qor488config_LoadBoard(0, QOR488CONFIG_SELECT_WORKING, &board, &status);
    say(" load ");
    sayNumber(status);
    say(" tmo ");
    sayNumber(board.tmo);
    board.pad = 31;
    qor488config_SaveBoard(&board, QOR488CONFIG_SELECT_WORKING, &status);
    qor488config_UnlockQor488Config();
    say(" save ");
    sayNumber(status);
    qor488config_GetLastFailureText(detail, sizeof detail);
    say(" detail ");
    say(detail);
    say("\n");
    ExitProcess(status == QOR488CONFIG_ERROR_WRITE ? 0 : 1);
}
