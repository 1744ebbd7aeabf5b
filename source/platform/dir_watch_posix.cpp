// POSIX change notification: inotify on the folder, an eventfd as the stop
// event, poll over both. Nothing is read from the stop event, so once
// signalled it stays readable, like a manual-reset event.
#include "platform/dir_watch.h"
#include "platform/plat_lock.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// What a Windows change notification with names, attributes, size and
// last-write changes reports, as inotify events of the folder's entries.
// The folder's own removal or move ends the watch (IN_IGNORED follows).
constexpr uint32_t kWatchedEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_MODIFY | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t kWatchEnded = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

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
    int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0) {
        *osError = static_cast<uint32_t>(errno);
        return kPlatNoHandle;
    }
    if (inotify_add_watch(fd, utf8Path, kWatchedEvents | IN_ONLYDIR) < 0) {
        *osError = static_cast<uint32_t>(errno);
        close(fd);
        return kPlatNoHandle;
    }
    return fd;
}

PlatRearm platWatchRearm(PlatWaitHandle watch, uint32_t* osError) {
    // Drain the queue; an overflow event counts as a change.
    alignas(inotify_event) char events[4096];
    bool changed = false, ended = false;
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
            if (event->mask & kWatchEnded) {
                ended = true;
            } else if (!(event->len && platIsNamedLockFile(event->name))) {
                // Taking the lock writes its file: that wakes nobody.
                changed = true;
            }
        }
    }
    if (ended) return PlatRearm::Gone;
    return changed ? PlatRearm::Changed : PlatRearm::Unchanged;
}

// inotify reports the watched folder's own removal or move on the watch.
bool platWatchStillNamed(PlatWaitHandle) { return true; }

void platWatchClose(PlatWaitHandle watch) { close(static_cast<int>(watch)); }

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

