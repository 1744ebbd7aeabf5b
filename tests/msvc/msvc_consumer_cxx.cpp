// The C++ side of a Visual Studio build: the header's layout checks as
// static_assert, and the namespace's version functions, which Visual Studio
// reaches through the C exports.
#include "qor488config.h"

#if !defined(_MSC_VER)
#error "not built in MSVC mode"
#endif

extern "C" {
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* bytes, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);
}

// Packing that differed from the library's would move url off byte 35 or change the 427 bytes, and
// the build stops here instead of the two sides misreading each other's records.
static_assert(sizeof(tBoardConfig) == 427 && offsetof(tBoardConfig, url) == 35, "the board record's layout");

namespace {

void say(const char* text) {
    unsigned long length = 0, written = 0;
    while (text[length]) ++length;
    // -11 is the standard output handle. With no OVERLAPPED given, WriteFile needs the address of
    // written, though the count goes unread.
    WriteFile(GetStdHandle(static_cast<unsigned long>(-11)), text, length, &written, nullptr);
}

}  // namespace

// C linkage keeps C++ mangling off the entry's name. It ends through ExitProcess rather than
// returning.
extern "C" void __stdcall consumerStart() {
    int32_t status = 0;
    PlatVersion current = nQOR488CONFIG_QOR4882::getCurrentVersion(status);
    PlatVersion oldest = nQOR488CONFIG_QOR4882::getOldestCompatibleVersion(status);
    PlatVersion tooOld = {QOR488CONFIG_VERSION_PACK(1, 0, 0, 0xC0, 0)};
    nQOR488CONFIG_QOR4882::compareVersion(current, oldest, status, "msvc-c++");
    say(current.packed == QOR488CONFIG_VERSION && status == 0 ? "c++ fits" : "c++ does not fit");
    // 1.0.0 stands as both arguments, and the expected outcome is the VERSION_NEW error, which
    // alone gives exit code 0.
    nQOR488CONFIG_QOR4882::compareVersion(tooOld, tooOld, status, "msvc-c++");
    say(status == QOR488CONFIG_PLATFORM_ERROR_VERSION_NEW ? ", refuses 1.0.0\n" : ", accepts 1.0.0\n");
    ExitProcess(status == QOR488CONFIG_PLATFORM_ERROR_VERSION_NEW ? 0 : 1);
}
