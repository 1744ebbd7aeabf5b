// The operating system's change notification, as the directory monitor
// uses it: a manual-reset stop event, watches of single folders (names
// created, deleted or moved, attributes, size and last-write changes), and
// one wait over both. Failures give the OS error number (errno, or
// GetLastError) in *osError.
#ifndef QOR488CONFIG_PLATFORM_DIR_WATCH_H
#define QOR488CONFIG_PLATFORM_DIR_WATCH_H

#include <cstddef>
#include <cstdint>

using PlatWaitHandle = intptr_t;
constexpr PlatWaitHandle kPlatNoHandle = -1;
constexpr uint32_t kPlatWaitForever = 0xFFFFFFFFu;

// Created unsignalled; once signalled it stays signalled.
PlatWaitHandle platStopEventCreate(uint32_t* osError);
void platStopEventSignal(PlatWaitHandle event);
void platStopEventClose(PlatWaitHandle event);

// The folder as UTF-8 (POSIX) or UTF-16 (Windows); the backend takes the
// form its system wants. The watch also notices when the path stops naming
// the folder it watches (removed, moved away, replaced by another).
PlatWaitHandle platWatchFolder(const char* utf8Path, const char16_t* utf16Path, uint32_t* osError);
// Changed: the folder's contents changed. Unchanged: the wake-up named
// nothing of interest (a named lock's file, a neighbour of the folder).
// Gone: the watch no longer sees the folder the path names; it stays quiet
// and is to be closed and made again once the folder exists.
enum class PlatRearm { Changed, Unchanged, Gone, AccessDenied, Failed };
// Arms the watch for the next change, giving up what is pending now.
PlatRearm platWatchRearm(PlatWaitHandle watch, uint32_t* osError);
// Whether the path still names the folder the watch sees, for a system
// that does not always say when a watched folder goes (Windows: a removed
// folder's watch falls silent). Asked after a burst of changes, never by
// polling.
bool platWatchStillNamed(PlatWaitHandle watch);
void platWatchClose(PlatWaitHandle watch);

// Waits for the first of `handles` (at most 64); the lowest signalled index
// wins. Returns that index, or one of these.
constexpr int32_t kPlatWaitTimedOut = -1;
constexpr int32_t kPlatWaitFailed = -2;
constexpr int32_t kPlatWaitOther = -3;  // a result that names no handle
int32_t platWaitForAny(const PlatWaitHandle* handles, size_t count, uint32_t timeoutMs, uint32_t* osError);


#endif
