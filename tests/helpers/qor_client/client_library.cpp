// Loading the library as a driver component does, at run time and from the
// client's own folder, and the output every command writes to.
#include "client.h"

#include "package/module_files.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#else
#include <dirent.h>
#include <dlfcn.h>
#endif

// Must be set before openLibrary and end in a slash, since the file name is appended directly:
// "build/" for a client started as build/qor_client.
std::string libraryFolder;
FILE* out = nullptr;

namespace {

// librarySymbol looks names up through this handle on each call, so no address from before an
// unload is used after a reload.
void* library = nullptr;

const char kLibraryFile[] = QOR488CONFIG_MODULE_FILE;

}  // namespace

bool openLibrary() {
#ifdef _WIN32
    library = LoadLibraryA(kLibraryFile);
#else
    // RTLD_NOW makes unresolved symbols fail here and not at a later call.
    library = dlopen((libraryFolder + kLibraryFile).c_str(), RTLD_NOW);
#endif
    return library != nullptr;
}

void closeLibrary() {
#ifdef _WIN32
    FreeLibrary(static_cast<HMODULE>(library));
#else
    dlclose(library);
#endif
    library = nullptr;
}

int threadCount() {
#ifdef _WIN32
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry;
    // Thread32First fails unless the size is set.
    entry.dwSize = sizeof entry;
    int count = 0;
    // The snapshot holds the threads of all processes, hence the owner test.
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    CloseHandle(snapshot);
    return count;
#else
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (struct dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.') ++count;
        closedir(tasks);
    }
    return count;
#endif
}

bool libraryStillMapped() {
#ifdef _WIN32
    return GetModuleHandleA(kLibraryFile) != nullptr;
#else
    // RTLD_NOLOAD finds the library only if it is still loaded, but a hit adds a reference, which
    // the dlclose gives back.
    void* again = dlopen((libraryFolder + kLibraryFile).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (again) dlclose(again);
    return again != nullptr;
#endif
}

void* librarySymbol(const char* name) {
#ifdef _WIN32
    void* found = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
    void* found = dlsym(library, name);
#endif
    if (!found) {
        std::fprintf(stderr, "missing export %s\n", name);
        std::exit(3);
    }
    return found;
}

void emit(const std::string& line) {
    std::fprintf(out, "%s\n", line.c_str());
    std::fflush(out);
}

// Gives "commit 0" without rest and "interfaces 0 0,2" with it.
std::string withStatus(const std::string& name, int32_t status, const std::string& rest) {
    return name + " " + std::to_string(status) + (rest.empty() ? "" : " " + rest);
}
