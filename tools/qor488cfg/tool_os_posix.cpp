/*
 * POSIX side of the tool's system needs: thin wrappers over the dynamic loader, and the creation
 * of the configuration folder with its optional group access.
 */
#include "tool_os.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

void* osOpenLibrary(std::string& error) {
    // The major version's name: the one a driver component links against.
    void* library = dlopen("libqor488config.so.25", RTLD_NOW | RTLD_LOCAL);
    if (!library) error = dlerror();
    return library;
}

void* osLibrarySymbol(void* library, const char* name) { return dlsym(library, name); }

void osCloseLibrary(void* library) { dlclose(library); }

bool osCreateConfigFolder(const std::string& path, const std::string& group, std::string& error) {
    // The group is looked up before a folder is made, so an unknown name leaves nothing behind.
    gid_t groupId = static_cast<gid_t>(-1);
    if (!group.empty()) {
        struct group* entry = getgrnam(group.c_str());
        if (!entry) {
            error = "no group named " + group;
            return false;
        }
        groupId = entry->gr_gid;
    }
    // Starts at 1 to pass the root slash: /etc/qor gives /etc, then /etc/qor.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            error = part + ": " + std::strerror(errno);
            return false;
        }
    }
    // Below, chown goes before chmod, since changing the group can clear the set-group-ID bit.
    if (group.empty()) return true;
    // Group members may write; files created inside keep the group.
    if (chown(path.c_str(), static_cast<uid_t>(-1), groupId) != 0 || chmod(path.c_str(), 02775) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
