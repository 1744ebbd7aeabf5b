// The shared object's load and unload hooks run the same stages as the
// Windows DLL entry. A load cannot be refused here: after a failed start
// the exports fail cleanly with a negative status.
#include "package/module_entry.h"

#include <cstdio>
#include <dlfcn.h>

namespace {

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
    bool attached = moduleEntry(ModuleProcessAttach, modulePath);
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
