#include "os/tool_os.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

const char* kindOf(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "of an unknown type";
}

}  // namespace

// The folder of the running program, with its trailing slash.
std::string programFolder() {
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    std::string text(path, static_cast<size_t>(length));
    return text.substr(0, text.rfind('/') + 1);
}

void* osOpenLibrary(std::string& error) {
    // The major version's name, the one a driver component links against:
    // beside the tool (the build tree), in the installed tree's library
    // folder, then wherever the system's loader looks. Full paths, since a
    // sanitizer's dlopen does not see the tool's run path.
    const char* name = "libqor488config.so.25";
    std::string folder = programFolder();
    for (const std::string& candidate : {folder + name, folder + "../" QOR_INSTALL_LIBDIR "/" + name})
        if (access(candidate.c_str(), F_OK) == 0) {
            void* library = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!library) error = dlerror();
            return library;
        }
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!library) error = dlerror();
    return library;
}

void* osLibrarySymbol(void* library, const char* name) { return dlsym(library, name); }

void osCloseLibrary(void* library) { dlclose(library); }

std::string osLibraryPath(void* library) {
    struct link_map* map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return "";
    char resolved[4096];
    return realpath(map->l_name, resolved) ? resolved : map->l_name;
}

bool osGroupExists(const std::string& group) { return getgrnam(group.c_str()) != nullptr; }

bool osCreateConfigFolder(const std::string& path, const std::string& group, std::string& error) {
    gid_t groupId = static_cast<gid_t>(-1);
    if (!group.empty()) {
        struct group* entry = getgrnam(group.c_str());
        if (!entry) {
            error = "no group named " + group;
            return false;
        }
        groupId = entry->gr_gid;
    }
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0755) == 0) {
            // Whoever may use the configuration must reach it, whatever the
            // umask of the installer: what we create is set exactly.
            if (chmod(part.c_str(), 0755) != 0) {
                error = part + ": " + std::strerror(errno);
                return false;
            }
        } else if (errno != EEXIST) {
            error = part + ": " + std::strerror(errno);
            return false;
        }
    }
    if (group.empty()) return true;
    // Group members may write; files created inside keep the group.
    if (chown(path.c_str(), static_cast<uid_t>(-1), groupId) != 0 || chmod(path.c_str(), 02775) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

PathFacts osPathFacts(const std::string& path) {
    PathFacts facts;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return facts;
    facts.exists = true;
    facts.link = S_ISLNK(info.st_mode);
    facts.regular = S_ISREG(info.st_mode);
    facts.directory = S_ISDIR(info.st_mode);
    facts.kind = kindOf(info.st_mode);
    facts.hasModes = true;
    facts.mode = info.st_mode & 07777;
    facts.group = info.st_gid;
    struct group* entry = getgrgid(info.st_gid);
    facts.groupName = entry ? entry->gr_name : std::to_string(info.st_gid);
    return facts;
}

FILE* osOpenRegularFile(const std::string& path, std::string& error) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno == ELOOP ? "a symbolic link, not followed" : std::strerror(errno);
        return nullptr;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        error = std::strerror(errno);
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        error = std::string("not a regular file (") + kindOf(info.st_mode) + ")";
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = fdopen(fd, "rb");
    if (!file) {
        error = std::strerror(errno);
        close(fd);
    }
    return file;
}

FILE* osOpenUserInput(const std::string& path, bool& stream, std::string& error) {
    int fd = path == "-" ? fcntl(0, F_DUPFD_CLOEXEC, 0) : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
        error = std::strerror(errno);
        if (fd >= 0) close(fd);
        return nullptr;
    }
    if (S_ISDIR(info.st_mode)) {
        error = "a folder, not a file";
        close(fd);
        return nullptr;
    }
    stream = !S_ISREG(info.st_mode);
    FILE* file = fdopen(fd, "rb");
    if (!file) {
        error = std::strerror(errno);
        close(fd);
    }
    return file;
}

FILE* osPrivateTemporary() { return std::tmpfile(); }

namespace {

bool inGroup(gid_t group) {
    if (getegid() == group) return true;
    int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? static_cast<size_t>(count) : 0);
    count = getgroups(count, groups.data());
    for (int i = 0; i < count; ++i)
        if (groups[static_cast<size_t>(i)] == group) return true;
    return false;
}

}  // namespace

std::string osCommitRefusal(const std::string& folder, const std::string& file) {
    std::string refused;
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        refused = folder;
    else if (access(file.c_str(), W_OK) != 0 && errno != ENOENT)
        refused = file;
    else
        return "";
    std::string reason = std::strerror(errno);
    // Within the sentence: "permission denied", not "Permission denied".
    if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) return "cannot write " + refused + ": " + reason;
    std::string fix = ": ask an administrator or use sudo";
    struct group* entry = getgrgid(info.st_gid);
    std::string group = entry ? entry->gr_name : std::to_string(info.st_gid);
    if ((info.st_mode & 02020) == 02020)
        return "cannot write " + refused + ": " + reason + "; members of group " + group +
               " may change the configuration (" + (inGroup(info.st_gid) ? "you are one, but " + refused +
               " does not let the group write" : std::string("you are not one")) + ")" + fix;
    return "cannot write " + refused + ": " + reason + "; only its owner may change the configuration" + fix;
}
