// The DLL entry: the loader's attach and detach notifications run the
// module's stages.
#include "package/module_entry.h"

#include <windows.h>

namespace {

HMODULE moduleHandle = nullptr;

void modulePath(char* path, size_t size) {
    DWORD length = ::GetModuleFileNameA(moduleHandle, path, static_cast<DWORD>(size));
    if (length == 0 || length >= size) path[0] = 0;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    moduleHandle = instance;
    return moduleEntry(reason, modulePath) ? TRUE : FALSE;
}
