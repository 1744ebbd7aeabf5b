// Win32 change notification: FindFirstChangeNotificationW on the folder
// (not its subtree), a manual-reset event as the stop event, and
// WaitForMultipleObjects over both.
#include "platform/dir_watch.h"

#include <cstdio>
#include <windows.h>

namespace {

constexpr DWORD kWatchFilter = 0x11F;  // file and folder names, attributes, size, last write, security

HANDLE handleOf(PlatWaitHandle handle) { return reinterpret_cast<HANDLE>(handle); }
PlatWaitHandle fromHandle(HANDLE handle) { return reinterpret_cast<PlatWaitHandle>(handle); }

}  // namespace

PlatWaitHandle platStopEventCreate(uint32_t* osError) {
    HANDLE event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!event) {
        *osError = ::GetLastError();
        return kPlatNoHandle;
    }
    return fromHandle(event);
}

void platStopEventSignal(PlatWaitHandle event) { ::SetEvent(handleOf(event)); }

void platStopEventClose(PlatWaitHandle event) { ::CloseHandle(handleOf(event)); }

PlatWaitHandle platWatchFolder(const char*, const char16_t* utf16Path, uint32_t* osError) {
    HANDLE watch =
        ::FindFirstChangeNotificationW(reinterpret_cast<const wchar_t*>(utf16Path), FALSE, kWatchFilter);
    if (watch == INVALID_HANDLE_VALUE) {
        *osError = ::GetLastError();
        return kPlatNoHandle;
    }
    return fromHandle(watch);
}

PlatRearm platWatchRearm(PlatWaitHandle watch, uint32_t* osError) {
    if (::FindNextChangeNotification(handleOf(watch))) return PlatRearm::Rearmed;
    DWORD error = ::GetLastError();
    *osError = error;
    return error == ERROR_ACCESS_DENIED ? PlatRearm::AccessDenied : PlatRearm::Failed;
}

void platWatchClose(PlatWaitHandle watch) { ::FindCloseChangeNotification(handleOf(watch)); }

int32_t platWaitForAny(const PlatWaitHandle* handles, size_t count, uint32_t timeoutMs, uint32_t* osError) {
    HANDLE list[MAXIMUM_WAIT_OBJECTS];
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS) {
        *osError = ERROR_INVALID_PARAMETER;
        return kPlatWaitFailed;
    }
    for (size_t i = 0; i < count; ++i) list[i] = handleOf(handles[i]);
    DWORD result = ::WaitForMultipleObjects(static_cast<DWORD>(count), list, FALSE, timeoutMs);
    if (result < WAIT_OBJECT_0 + count) return static_cast<int32_t>(result - WAIT_OBJECT_0);
    if (result == WAIT_TIMEOUT) return kPlatWaitTimedOut;
    if (result == WAIT_FAILED) {
        *osError = ::GetLastError();
        return kPlatWaitFailed;
    }
    return kPlatWaitOther;
}

bool platOsErrorText(uint32_t osError, char* text, size_t size) {
    char* message = nullptr;
    DWORD length = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                        FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, osError, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                    reinterpret_cast<char*>(&message), 0, nullptr);
    bool found = length > 0 && message && size > 0;
    if (found) std::snprintf(text, size, "%s", message);
    if (message) ::LocalFree(message);
    return found;
}

const char* platOsApiName() { return "win32"; }
