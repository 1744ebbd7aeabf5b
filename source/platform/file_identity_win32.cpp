#include "platform/file_identity.h"

#include <windows.h>

namespace {

// Opened for its attributes only and with every sharing mode, so that
// asking disturbs no writer; a folder opens too.
bool identify(const char* path, BY_HANDLE_FILE_INFORMATION* info) {
    HANDLE file = ::CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool known = ::GetFileInformationByHandle(file, info) != 0;
    ::CloseHandle(file);
    return known;
}

}  // namespace

bool platSameFile(const char* a, const char* b) {
    BY_HANDLE_FILE_INFORMATION first, second;
    return identify(a, &first) && identify(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}
