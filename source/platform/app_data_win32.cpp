// The machine-wide application-data folder (the shell's CSIDL_COMMON_APPDATA),
// found once per process. The system keeps it in the registry's profile
// list, where the shell reads it too: reading it there keeps shell32, and
// the DLLs that it loads, out of every process that never used the shell.
// The shell is asked, loaded for that one call, only where the registry
// holds no such value.
#include "platform/app_data.h"

#include <cstring>
#include <windows.h>

namespace {

constexpr int kCommonAppData = 0x23;

bool fromProfileList(char* path, DWORD size) {
    // REG_EXPAND_SZ ("%SystemDrive%\ProgramData") comes back expanded.
    return ::RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList",
                          "ProgramData", RRF_RT_REG_SZ, nullptr, path, &size) == ERROR_SUCCESS &&
           path[0] != 0;
}

bool fromShell(char* path) {
    HMODULE shell = ::LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!shell) return false;
    using FolderPath = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);
    auto folderPath = reinterpret_cast<FolderPath>(reinterpret_cast<void*>(::GetProcAddress(shell, "SHGetFolderPathA")));
    bool found = folderPath && folderPath(nullptr, kCommonAppData, nullptr, 0, path) == S_OK;
    ::FreeLibrary(shell);
    return found;
}

struct Folder {
    char path[MAX_PATH] = "";
    bool found = false;
};

const Folder& commonAppData() {
    static const Folder folder = [] {
        Folder result;
        result.found = fromProfileList(result.path, sizeof result.path) || fromShell(result.path);
        return result;
    }();
    return folder;
}

}  // namespace

bool platCommonAppDataFolder(char* folder, size_t size) {
    const Folder& known = commonAppData();
    size_t length = std::strlen(known.path);
    if (!known.found || length >= size) return false;
    std::memcpy(folder, known.path, length + 1);
    return true;
}

char platPathSeparator() { return '\\'; }
