// The module entry's stages, shared by the Windows DllMain and the POSIX
// load hooks: attach runs stages 0 and 2, detach stages 3 and 1.
#ifndef QOR488CONFIG_PACKAGE_MODULE_ENTRY_H
#define QOR488CONFIG_PACKAGE_MODULE_ENTRY_H

#include <cstddef>
#include <cstdint>

enum ModuleReason : uint32_t { ModuleProcessDetach = 0, ModuleProcessAttach = 1, ModuleThreadAttach = 2,
                               ModuleThreadDetach = 3 };

// Writes the module's path, or leaves `path` empty when it is unknown.
using ModulePathLookup = void (*)(char* path, size_t size);

int32_t moduleStageDispatcher(int32_t stage);
// The entry: true when the module may stay loaded.
bool moduleEntry(uint32_t reason, ModulePathLookup modulePath);

#endif
