// The shared object's load and unload hooks run the same stages as the
// Windows DLL entry. A load cannot be refused here: after a failed start
// the exports fail cleanly with a negative status.
#include "package/module_entry.h"

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A program started with standard input, output or error closed would hand
// those numbers to the library's next opens: the lock file would become
// standard error and take every diagnostic line, a commit's temporary
// standard output and take what the program prints. As setuid programs
// do, the free ones are filled with /dev/null before the library opens
// anything.
void occupyFreeStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number: this one, since those below are open.
        int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened > fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

void modulePath(char* path, size_t size) {
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&modulePath), &info) && info.dli_fname) {
        std::snprintf(path, size, "%s", info.dli_fname);
    } else {
        path[0] = 0;
    }
}

struct LoadHooks {
    // A failed attach is followed by its detach at once, as the Windows
    // loader does.
    bool attached = (occupyFreeStandardDescriptors(), moduleEntry(ModuleProcessAttach, modulePath));
    LoadHooks() {
        if (!attached) moduleEntry(ModuleProcessDetach, modulePath);
    }
    ~LoadHooks() {
        if (attached) {
            moduleEntry(ModuleProcessDetach, modulePath);
        } else {
            // Unlike a refused DLL, the library served on after the failed
            // start (a registration may have started the worker since):
            // stop what the start left, without a second detach's events.
            moduleStageDispatcher(3);
        }
    }
};

// Constructed after the store, so destroyed before it.
LoadHooks loadHooks __attribute__((init_priority(2000)));

}  // namespace
