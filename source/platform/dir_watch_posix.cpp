// POSIX change notification: inotify on the folder, an eventfd as the stop
// event, poll over both. Nothing is read from the stop event, so once
// signalled it stays readable, like a manual-reset event.
//
// inotify follows the folder's inode, not its path: when a folder above it
// is renamed and replaced, or the path is a link re-pointed elsewhere, the
// watch keeps reporting the old folder. Each watch therefore also watches
// the names along the path in the folders above, and when one of those
// changes compares the folder the path names now with the one it watches.
#include "platform/dir_watch.h"
#include "platform/plat_lock.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a Windows change notification with names, attributes, size and
// last-write changes reports, as inotify events of the folder's entries.
// The folder's own removal or move ends the watch (IN_IGNORED follows).
constexpr uint32_t kWatchedEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_MODIFY | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t kWatchEnded = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

// What changes the folder a path names: a name along it created, removed
// or moved, or a folder above it removed or moved.
constexpr uint32_t kAncestorEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                     IN_MOVE_SELF | IN_ONLYDIR;
constexpr size_t kMostAncestors = 32;
#ifdef IN_MASK_CREATE
constexpr uint32_t kNewWatchOnly = IN_MASK_CREATE;
#else
constexpr uint32_t kNewWatchOnly = 0;
#endif

// A watch: its inotify descriptor (what callers hold), the folder it was
// made for, and for each folder above it the watch descriptor and where in
// the path the name below it lies.
struct FolderWatch {
    int fd = -1;  // -1: none (a copy of no watch)
    int folderWd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    char path[PATH_MAX] = {};
    size_t ancestors = 0;
    int ancestorWd[kMostAncestors] = {};
    size_t nameAt[kMostAncestors] = {};
    size_t nameLength[kMostAncestors] = {};
};

// The watches of the process, found by their descriptor. A monitor holds
// at most 63, and a process has one monitor at a time. The look-up runs
// over the small table of descriptors alone: the slots, each with room for
// a whole path, are touched only when used.
constexpr size_t kMostWatches = 128;
int slotDescriptor[kMostWatches];  // the slot's descriptor + 1; 0: free
FolderWatch slots[kMostWatches];
std::mutex watchesLock;

// The slot of `fd`'s watch (-1: a free slot), or null.
FolderWatch* findWatch(int fd) {
    for (size_t i = 0; i < kMostWatches; ++i)
        if (slotDescriptor[i] == fd + 1) return &slots[i];
    return nullptr;
}

void setSlot(FolderWatch* slot, const FolderWatch& watch) {
    *slot = watch;
    slotDescriptor[slot - slots] = watch.fd + 1;
}

// Which folder the path names now (following links: a link at the folder's
// name is the administrator's choice).
bool identify(const char* path, dev_t* device, ino_t* inode) {
    struct stat info;
    if (::stat(path, &info) != 0) return false;
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    *device = info.st_dev;
    *inode = info.st_ino;
    return true;
}

// Watches the names along `watch.path` in the folders above it. A folder
// that cannot be watched (no right to read it) is passed over: its names
// are then only checked after a change of the folder itself.
void watchAncestors(FolderWatch& watch) {
    char prefix[PATH_MAX];
    const char* path = watch.path;
    size_t length = std::strlen(path);
    for (size_t at = 0; at < length && watch.ancestors < kMostAncestors;) {
        size_t start = at;
        while (start < length && path[start] == '/') ++start;
        size_t end = start;
        while (end < length && path[end] != '/') ++end;
        if (end == start) break;
        // The folder holding the name [start, end): "/" for the first name
        // of an absolute path, "." for that of a relative one.
        size_t parentLength = start;
        while (parentLength > 1 && path[parentLength - 1] == '/') --parentLength;
        if (parentLength == 0) {
            std::snprintf(prefix, sizeof prefix, ".");
        } else {
            std::snprintf(prefix, sizeof prefix, "%.*s", static_cast<int>(parentLength), path);
        }
        // Never a second mask on an inode already watched (the folder's own).
        int wd = inotify_add_watch(watch.fd, prefix, kAncestorEvents | kNewWatchOnly);
        if (wd >= 0 && wd != watch.folderWd) {
            watch.ancestorWd[watch.ancestors] = wd;
            watch.nameAt[watch.ancestors] = start;
            watch.nameLength[watch.ancestors] = end - start;
            ++watch.ancestors;
        }
        at = end;
    }
}

// Whether an event of an ancestor's watch may have changed what the path
// names.
bool movesThePath(const FolderWatch& watch, const inotify_event& event) {
    for (size_t i = 0; i < watch.ancestors; ++i) {
        if (watch.ancestorWd[i] != event.wd) continue;
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT | IN_Q_OVERFLOW)) return true;
        return event.len && std::strlen(event.name) == watch.nameLength[i] &&
               std::strncmp(event.name, watch.path + watch.nameAt[i], watch.nameLength[i]) == 0;
    }
    return false;
}

int64_t nowMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

PlatWaitHandle platStopEventCreate(uint32_t* osError) {
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) *osError = static_cast<uint32_t>(errno);
    return fd < 0 ? kPlatNoHandle : fd;
}

void platStopEventSignal(PlatWaitHandle event) {
    uint64_t one = 1;
    // A counter already at its limit stays readable: nothing to retry.
    while (write(static_cast<int>(event), &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void platStopEventClose(PlatWaitHandle event) { close(static_cast<int>(event)); }

PlatWaitHandle platWatchFolder(const char* utf8Path, const char16_t*, uint32_t* osError) {
    if (std::strlen(utf8Path) >= PATH_MAX) {
        *osError = ENAMETOOLONG;
        return kPlatNoHandle;
    }
    int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0) {
        *osError = static_cast<uint32_t>(errno);
        return kPlatNoHandle;
    }
    FolderWatch made;
    made.fd = fd;
    // Identified before the watch is made: a folder replaced in between
    // shows as gone at the first look, never as the one watched.
    made.folderWd = identify(utf8Path, &made.device, &made.inode)
                        ? inotify_add_watch(fd, utf8Path, kWatchedEvents | IN_ONLYDIR)
                        : -1;
    if (made.folderWd < 0) {
        *osError = static_cast<uint32_t>(errno);
        close(fd);
        return kPlatNoHandle;
    }
    std::snprintf(made.path, sizeof made.path, "%s", utf8Path);
    watchAncestors(made);
    std::lock_guard<std::mutex> hold(watchesLock);
    FolderWatch* slot = findWatch(-1);
    if (!slot) {
        close(fd);
        *osError = EMFILE;
        return kPlatNoHandle;
    }
    setSlot(slot, made);
    return fd;
}

PlatRearm platWatchRearm(PlatWaitHandle watch, uint32_t* osError) {
    FolderWatch copy;
    {
        std::lock_guard<std::mutex> hold(watchesLock);
        if (FolderWatch* found = findWatch(static_cast<int>(watch))) copy = *found;
    }
    // Drain the queue; an overflow event counts as a change.
    alignas(inotify_event) char events[4096];
    bool changed = false, ended = false, pathMoved = false;
    for (;;) {
        ssize_t got = read(static_cast<int>(watch), events, sizeof events);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno != EAGAIN) {
            *osError = static_cast<uint32_t>(errno);
            return errno == EACCES ? PlatRearm::AccessDenied : PlatRearm::Failed;
        }
        if (got <= 0) break;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // Lost events may have been of either kind.
                changed = pathMoved = true;
            } else if (copy.fd >= 0 && event->wd != copy.folderWd) {
                pathMoved = pathMoved || movesThePath(copy, *event);
            } else if (event->mask & kWatchEnded) {
                ended = true;
            } else if (!(event->len && platIsNamedLockFile(event->name))) {
                // Taking the lock writes its file: that wakes nobody.
                changed = true;
            }
        }
    }
    if (ended || (pathMoved && !platWatchStillNamed(watch))) return PlatRearm::Gone;
    return changed ? PlatRearm::Changed : PlatRearm::Unchanged;
}

bool platWatchStillNamed(PlatWaitHandle watch) {
    FolderWatch copy;
    {
        std::lock_guard<std::mutex> hold(watchesLock);
        FolderWatch* found = findWatch(static_cast<int>(watch));
        if (!found) return true;
        copy = *found;
    }
    dev_t device = 0;
    ino_t inode = 0;
    return identify(copy.path, &device, &inode) && device == copy.device && inode == copy.inode;
}

void platWatchClose(PlatWaitHandle watch) {
    {
        std::lock_guard<std::mutex> hold(watchesLock);
        if (FolderWatch* found = findWatch(static_cast<int>(watch))) setSlot(found, FolderWatch{});
    }
    close(static_cast<int>(watch));
}

int32_t platWaitForAny(const PlatWaitHandle* handles, size_t count, uint32_t timeoutMs, uint32_t* osError) {
    pollfd fds[64];
    if (count == 0 || count > 64) {
        *osError = EINVAL;
        return kPlatWaitFailed;
    }
    for (size_t i = 0; i < count; ++i) fds[i] = {static_cast<int>(handles[i]), POLLIN, 0};
    int64_t deadline = timeoutMs == kPlatWaitForever ? 0 : nowMs() + timeoutMs;
    for (;;) {
        int wait = -1;
        if (timeoutMs != kPlatWaitForever) {
            int64_t left = deadline - nowMs();
            wait = left <= 0 ? 0 : (left > INT_MAX ? INT_MAX : static_cast<int>(left));
        }
        int ready = poll(fds, static_cast<nfds_t>(count), wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            *osError = static_cast<uint32_t>(errno);
            return kPlatWaitFailed;
        }
        if (ready == 0) {
            if (timeoutMs != kPlatWaitForever && nowMs() >= deadline) return kPlatWaitTimedOut;
            continue;  // woke early (a very long time-out cut to INT_MAX)
        }
        for (size_t i = 0; i < count; ++i) {
            if (fds[i].revents & POLLIN) return static_cast<int32_t>(i);
            if (fds[i].revents & (POLLERR | POLLNVAL)) {
                *osError = EBADF;
                return kPlatWaitFailed;
            }
        }
        return kPlatWaitOther;
    }
}

const char* platOsApiName() { return "posix"; }
