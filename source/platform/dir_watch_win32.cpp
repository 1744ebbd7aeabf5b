// Win32 change notification: FindFirstChangeNotificationW on the folder
// (not its subtree), a manual-reset event as the stop event, and
// WaitForMultipleObjects over both. A folder's change handle follows the
// folder object, not its path, and says nothing when the folder itself is
// removed or moved away: each watch therefore also watches the names of
// the parent folder and, when they change, compares the folder the path
// names now with the one it watches.
#include "platform/dir_watch.h"

#include <cstdio>
#include <cwchar>
#include <windows.h>

namespace {

constexpr DWORD kWatchFilter = 0x11F;  // file and folder names, attributes, size, last write, security

HANDLE handleOf(PlatWaitHandle handle) { return reinterpret_cast<HANDLE>(handle); }
PlatWaitHandle fromHandle(HANDLE handle) { return reinterpret_cast<PlatWaitHandle>(handle); }

struct FolderIdentity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool operator==(const FolderIdentity& other) const {
        return volume == other.volume && indexHigh == other.indexHigh && indexLow == other.indexLow;
    }
};

// Which folder the path names now; false (with the error) when it names
// none. The handle is closed at once: a folder held open could not be
// removed and made again under its name.
bool identify(const wchar_t* path, FolderIdentity* identity, DWORD* error) {
    HANDLE folder = ::CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        *error = ::GetLastError();
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information;
    FILE_STANDARD_INFO standard{};
    bool known = ::GetFileInformationByHandle(folder, &information) != 0 &&
                 ::GetFileInformationByHandleEx(folder, FileStandardInfo, &standard, sizeof standard) != 0;
    *error = known ? ERROR_SUCCESS : ::GetLastError();
    ::CloseHandle(folder);
    // A removed folder that a watch still holds open lingers until the
    // watch lets go: it is gone all the same.
    if (known && standard.DeletePending) {
        *error = ERROR_DELETE_PENDING;
        return false;
    }
    if (known && !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *error = ERROR_DIRECTORY;
        return false;
    }
    *identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
    return known;
}

// A watch: the folder's change handle (what callers hold), the parent's
// name-change handle beside it, and the folder it was made for.
struct FolderWatch {
    HANDLE folder = nullptr;
    HANDLE parent = nullptr;
    FolderIdentity identity;
    wchar_t path[MAX_PATH + 1] = {};
};

// The watches of the process, found by their folder handle. A monitor
// holds at most 63, and a process has one monitor at a time.
constexpr size_t kMostWatches = 128;
FolderWatch watches[kMostWatches];
SRWLOCK watchesLock = SRWLOCK_INIT;

FolderWatch* findWatch(HANDLE folder) {
    for (FolderWatch& watch : watches)
        if (watch.folder == folder) return &watch;
    return nullptr;
}

bool signalled(HANDLE handle) { return ::WaitForSingleObject(handle, 0) == WAIT_OBJECT_0; }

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
    const auto* path = reinterpret_cast<const wchar_t*>(utf16Path);
    size_t length = std::wcslen(path);
    FolderIdentity identity;
    DWORD error = ERROR_SUCCESS;
    if (length > MAX_PATH) {
        *osError = ERROR_FILENAME_EXCED_RANGE;
        return kPlatNoHandle;
    }
    if (!identify(path, &identity, &error)) {
        *osError = error;
        return kPlatNoHandle;
    }
    wchar_t parentPath[MAX_PATH + 1];
    std::wmemcpy(parentPath, path, length + 1);
    wchar_t* cut = std::wcsrchr(parentPath, L'\\');
    if (wchar_t* slash = std::wcsrchr(parentPath, L'/'); slash && (!cut || slash > cut)) cut = slash;
    if (cut && cut != parentPath) *cut = 0;

    HANDLE folder = ::FindFirstChangeNotificationW(path, FALSE, kWatchFilter);
    if (folder == INVALID_HANDLE_VALUE) {
        *osError = ::GetLastError();
        return kPlatNoHandle;
    }
    // A folder at a drive's root has no parent to watch; its own handle
    // still reports its contents.
    HANDLE parent = cut ? ::FindFirstChangeNotificationW(parentPath, FALSE, FILE_NOTIFY_CHANGE_DIR_NAME) : nullptr;
    if (parent == INVALID_HANDLE_VALUE) parent = nullptr;
    ::AcquireSRWLockExclusive(&watchesLock);
    FolderWatch* slot = findWatch(nullptr);
    if (slot) {
        slot->folder = folder;
        slot->parent = parent;
        slot->identity = identity;
        std::wmemcpy(slot->path, path, length + 1);
    }
    ::ReleaseSRWLockExclusive(&watchesLock);
    if (!slot) {
        ::FindCloseChangeNotification(folder);
        if (parent) ::FindCloseChangeNotification(parent);
        *osError = ERROR_TOO_MANY_OPEN_FILES;
        return kPlatNoHandle;
    }
    return fromHandle(folder);
}

PlatRearm platWatchRearm(PlatWaitHandle watch, uint32_t* osError) {
    HANDLE folder = handleOf(watch);
    ::AcquireSRWLockShared(&watchesLock);
    FolderWatch* found = findWatch(folder);
    FolderWatch copy = found ? *found : FolderWatch{};
    ::ReleaseSRWLockShared(&watchesLock);

    bool changed = !found || signalled(folder);
    if (changed && !::FindNextChangeNotification(folder)) {
        DWORD error = ::GetLastError();
        *osError = error;
        // A folder being removed refuses to be watched again.
        if (error != ERROR_ACCESS_DENIED) return PlatRearm::Failed;
        return found ? PlatRearm::Gone : PlatRearm::AccessDenied;
    }
    if (!found) return PlatRearm::Changed;
    if (copy.parent && signalled(copy.parent)) (void)::FindNextChangeNotification(copy.parent);
    if (!platWatchStillNamed(watch)) return PlatRearm::Gone;
    return changed ? PlatRearm::Changed : PlatRearm::Unchanged;
}

bool platWatchStillNamed(PlatWaitHandle watch) {
    ::AcquireSRWLockShared(&watchesLock);
    FolderWatch* found = findWatch(handleOf(watch));
    FolderWatch copy = found ? *found : FolderWatch{};
    ::ReleaseSRWLockShared(&watchesLock);
    if (!found) return true;
    FolderIdentity now;
    DWORD error = ERROR_SUCCESS;
    return identify(copy.path, &now, &error) && now == copy.identity;
}

void platWatchClose(PlatWaitHandle watch) {
    HANDLE folder = handleOf(watch);
    HANDLE parent = nullptr;
    ::AcquireSRWLockExclusive(&watchesLock);
    if (FolderWatch* found = findWatch(folder)) {
        parent = found->parent;
        *found = FolderWatch{};
    }
    ::ReleaseSRWLockExclusive(&watchesLock);
    ::FindCloseChangeNotification(folder);
    if (parent) ::FindCloseChangeNotification(parent);
}

int32_t platWaitForAny(const PlatWaitHandle* handles, size_t count, uint32_t timeoutMs, uint32_t* osError) {
    // Each watch waits with its parent's handle beside it; `owner` maps a
    // place in the wait back to the caller's index.
    HANDLE list[MAXIMUM_WAIT_OBJECTS];
    size_t owner[MAXIMUM_WAIT_OBJECTS];
    size_t waited = 0;
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS) {
        *osError = ERROR_INVALID_PARAMETER;
        return kPlatWaitFailed;
    }
    ::AcquireSRWLockShared(&watchesLock);
    for (size_t i = 0; i < count && waited < MAXIMUM_WAIT_OBJECTS; ++i) {
        HANDLE handle = handleOf(handles[i]);
        owner[waited] = i;
        list[waited++] = handle;
        FolderWatch* watch = findWatch(handle);
        if (watch && watch->parent && waited < MAXIMUM_WAIT_OBJECTS) {
            owner[waited] = i;
            list[waited++] = watch->parent;
        }
    }
    ::ReleaseSRWLockShared(&watchesLock);
    DWORD result = ::WaitForMultipleObjects(static_cast<DWORD>(waited), list, FALSE, timeoutMs);
    if (result < WAIT_OBJECT_0 + waited) return static_cast<int32_t>(owner[result - WAIT_OBJECT_0]);
    if (result == WAIT_TIMEOUT) return kPlatWaitTimedOut;
    if (result == WAIT_FAILED) {
        *osError = ::GetLastError();
        return kPlatWaitFailed;
    }
    return kPlatWaitOther;
}

