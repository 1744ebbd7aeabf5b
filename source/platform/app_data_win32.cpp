// The shell's common application-data folder (CSIDL_COMMON_APPDATA).
#include "platform/app_data.h"

#include <cstring>
#include <shlobj.h>
#include <windows.h>

bool platCommonAppDataFolder(char* folder, size_t size) {
    char path[MAX_PATH];
    if (::SHGetFolderPathA(nullptr, 0x23, nullptr, 0, path) != S_OK) return false;
    size_t length = std::strlen(path);
    if (length >= size) return false;
    std::memcpy(folder, path, length + 1);
    return true;
}

char platPathSeparator() { return '\\'; }
