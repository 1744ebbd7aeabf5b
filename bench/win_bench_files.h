// What the Windows benchmark programs share: the configuration folder the
// DLL uses, and the one read of gpib.ini their floors make.
#ifndef QOR488CONFIG_BENCH_WIN_BENCH_FILES_H
#define QOR488CONFIG_BENCH_WIN_BENCH_FILES_H

#include <windows.h>

#include <string>

// The common application-data folder's Varnholt\Qor-488.2, as the DLL
// finds it (read from the registry, so that no shell32 is loaded here).
inline std::string configFolder() {
    char base[MAX_PATH];
    DWORD size = sizeof base;
    if (::RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList",
                       "ProgramData", RRF_RT_REG_SZ, nullptr, base, &size) != ERROR_SUCCESS)
        return "";
    return std::string(base) + "\\Varnholt\\Qor-488.2";
}

// Opens, reads (up to 64 KiB) and closes `path`; the bytes into `bytes`.
inline bool readWhole(const std::string& path, std::string* bytes) {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char buffer[64 * 1024];
    DWORD got = 0;
    bool read = ::ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0;
    ::CloseHandle(file);
    if (bytes) bytes->assign(buffer, got);
    return read;
}

#endif
