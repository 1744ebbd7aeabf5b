#include "os/tool_os.h"

#include "package/module_files.h"
#include "platform/lock_file_name.h"
#include "store/gpib_ini_location.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

const char* kindOf(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a folder";
    // Only a mode from lstat, as in osPathFacts, can be a link; the descriptors checked in this
    // code never are.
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
    // readlink does not end the text with a null, so the length it returns sets the string's end.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    std::string text(path, static_cast<size_t>(length));
    // The text is cut after the last slash: "/opt/bin/qor488cfg" gives "/opt/bin/".
    return text.substr(0, text.rfind('/') + 1);
}

void* osOpenLibrary(std::string& error) {
    // The major version's name, the one a driver component links against:
    // beside the tool (the build tree), in the installed tree's library
    // folder, then wherever the system's loader looks. Full paths, since a
    // sanitizer's dlopen does not see the tool's run path.
    const char* name = QOR488CONFIG_LOADED_FILE;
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

// The loader's own record names the file, and realpath resolves links and ".." in it. If that
// fails, the loader's name is returned as it stands.
std::string osLibraryPath(void* library) {
    struct link_map* map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return "";
    char resolved[4096];
    return realpath(map->l_name, resolved) ? resolved : map->l_name;
}

void osSetEnvironment(const char* name, const char* value) { setenv(name, value, 1); }

bool osGroupExists(const std::string& group) { return getgrnam(group.c_str()) != nullptr; }

bool osAccountInGroup(unsigned account, unsigned group) {
    struct passwd* user = getpwuid(account);
    if (!user) return false;
    if (user->pw_gid == group) return true;
    struct group* entry = getgrgid(group);
    for (char** member = entry ? entry->gr_mem : nullptr; member && *member; ++member)
        if (std::strcmp(*member, user->pw_name) == 0) return true;
    return false;
}

namespace {

std::string octal(unsigned mode) {
    char text[8];
    // At least four digits: 0644 shows as "0644" and 02775 as "2775".
    std::snprintf(text, sizeof text, "%04o", mode);
    return text;
}

std::string groupName(gid_t group) {
    struct group* entry = getgrgid(group);
    // A group without an entry in the group database is shown by its number; accountName does the
    // same for accounts.
    return entry ? entry->gr_name : std::to_string(group);
}

std::string accountName(uid_t account) {
    struct passwd* entry = getpwuid(account);
    return entry ? entry->pw_name : std::to_string(account);
}

// Root and the folder's owner may write anything there; anyone else who
// owns a file of it must be in its group, or was removed from it.
bool ownerOutside(uid_t owner, const struct stat& folder) {
    return owner != 0 && owner != folder.st_uid && !osAccountInGroup(owner, folder.st_gid);
}

std::string outsiderText(const std::string& what, uid_t owner, gid_t group) {
    return what + " belongs to account " + accountName(owner) + ", who is not in group " + groupName(group);
}

// The folder itself, never one a link at its name leads to, and what it
// is; -1 with the reason.
int openFolder(const std::string& folder, struct stat& info, std::string& error) {
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir >= 0 && fstat(dir, &info) == 0) return dir;
    error = folder + ": " + std::strerror(errno);
    if (dir >= 0) close(dir);
    return -1;
}

bool synced(int fd, const std::string& what, std::string& error) {
    if (fsync(fd) == 0) return true;
    error = what + ": cannot be written to the disk (fsync: " + std::strerror(errno) + ")";
    return false;
}

// A folder at `path`, never through a link, to the disk.
bool syncedPath(const std::string& path, std::string& error) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = synced(fd, path, error);
    close(fd);
    return ok;
}

// Gives the opened file or folder `owner`, `group` and `mode` where it has
// others; the line that says what changed, or empty.
bool bringTo(int fd, const std::string& what, uid_t owner, gid_t group, mode_t mode, std::vector<std::string>& repairs,
             std::string& error) {
    // An owner of -1 means the owner stays, which is also how fchown reads it. When nothing
    // differs the function returns true and adds no line, so repeating a set-up reports nothing.
    struct stat info;
    if (fstat(fd, &info) != 0) {
        error = what + ": " + std::strerror(errno);
        return false;
    }
    std::string was;
    if (owner != static_cast<uid_t>(-1) && info.st_uid != owner) was += "owner " + accountName(info.st_uid) + ", ";
    if (info.st_gid != group) was += "group " + groupName(info.st_gid) + ", ";
    if ((info.st_mode & 07777) != mode) was += "mode " + octal(info.st_mode & 07777) + ", ";
    if (was.empty()) return true;
    // The owner and group first: a change of owner clears the set-group-ID bit.
    if (fchown(fd, owner, group) != 0 || fchmod(fd, mode) != 0) {
        error = what + ": " + std::strerror(errno);
        return false;
    }
    std::string now = (owner != static_cast<uid_t>(-1) ? "owner " + accountName(owner) + ", " : std::string()) +
                      "group " + groupName(group) + ", mode " + octal(mode);
    // Each part of `was` ends in ", ", and the last two characters are cut. A line may read:
    // folder /etc/x: now owner root, group lab, mode 2775 (was group root, mode 0755).
    repairs.push_back(what + ": now " + now + " (was " + was.substr(0, was.size() - 2) + ")");
    return true;
}

}  // namespace

bool osSetUpConfigFolder(const std::string& path, const std::string& group, std::vector<std::string>& repairs,
                         std::string& error) {
    gid_t groupId = static_cast<gid_t>(-1);
    if (!group.empty()) {
        struct group* entry = getgrnam(group.c_str());
        if (!entry) {
            error = "no group named " + group;
            return false;
        }
        groupId = entry->gr_gid;
    }
    bool created = false;
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0755) == 0) {
            created = at == path.size();
            // Whoever may use the configuration must reach it, whatever the
            // umask of the installer: what we create is set exactly. The
            // folder's mode and its name in its parent are on the disk
            // before "is ready" is said.
            if (chmod(part.c_str(), 0755) != 0 || !syncedPath(part, error) ||
                !syncedPath(part.substr(0, std::max<size_t>(part.rfind('/'), 1)), error)) {
                if (error.empty()) error = part + ": " + std::strerror(errno);
                return false;
            }
        } else if (errno != EEXIST) {
            error = part + ": " + std::strerror(errno);
            return false;
        }
    }
    // Opened without following a link, so that what is changed is the
    // folder at this name and never one a link leads to.
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        struct stat info;
        error = path + (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)
                            ? " is a symbolic link, not a folder: it is not followed (a link there may have been "
                              "planted); remove it and run init again"
                            : ": " + std::string(std::strerror(errno)));
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        error = path + ": " + std::strerror(errno);
        close(fd);
        return false;
    }
    // Whoever owns the folder may replace gpib.ini and the lock file at
    // will: root takes a folder of another account back, anyone else is
    // refused setting it up for a group.
    if (info.st_uid != geteuid() && geteuid() != 0 && !group.empty()) {
        error = path + " belongs to account " + accountName(info.st_uid) + ", not to you (" +
                accountName(geteuid()) + "): run init as root" +
                (info.st_uid == 0 ? "" : " or as " + accountName(info.st_uid));
        close(fd);
        return false;
    }
    bool ok = true;
    std::vector<std::string> changed;
    if (!group.empty())
        ok = bringTo(fd, "folder " + path, geteuid(), groupId, 02775, changed, error);
    else if (info.st_uid != geteuid() && geteuid() == 0)
        ok = bringTo(fd, "folder " + path, geteuid(), info.st_gid, info.st_mode & 07777 & ~07022, changed, error);
    close(fd);
    // A folder made just now needs no word about what it was.
    if (!created) repairs.insert(repairs.end(), changed.begin(), changed.end());
    return ok;
}

bool osSetUpConfigFile(const std::string& folder, const std::string& name, bool lockFile,
                       std::vector<std::string>& repairs, std::string& error) {
    struct stat folderInfo;
    int dir = openFolder(folder, folderInfo, error);
    if (dir < 0) return false;
    const std::string what = (lockFile ? "lock file " : "") + folder + "/" + name;
    int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat info;
    bool sound = fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1;
    bool ok = true;
    if (fd < 0 && errno == ENOENT) {
        // Nothing there: the library makes it.
    } else if (!sound && lockFile) {
        // Not the library's own file: another file's second name, a link or
        // no regular file. The name is removed; what it led to is left alone.
        ok = unlinkat(dir, name.c_str(), 0) == 0;
        if (ok)
            repairs.push_back(what + ": removed (it was not the lock's own file: a link, a second name of another "
                                     "file, or no regular file); the library makes a new one");
        else
            error = what + ": " + std::strerror(errno);
    } else if (!sound) {
        ok = false;
        error = what + " is not a regular file of its own (a link, a second name of another file, or no regular "
                       "file): not changed; put the file itself there";
    } else if (!lockFile && geteuid() != 0 && info.st_uid != geteuid() && ownerOutside(info.st_uid, folderInfo)) {
        ok = false;
        error = outsiderText(what, info.st_uid, folderInfo.st_gid) +
                ": that account may still overwrite it, and only root may take it back; run init --group as root";
    } else {
        // gpib.ini goes back to the folder's owner: whoever committed last
        // owns it, and keeps the owner's rights over it after leaving the group.
        uid_t owner = lockFile || geteuid() == 0 ? folderInfo.st_uid : static_cast<uid_t>(-1);
        ok = bringTo(fd, what, owner, folderInfo.st_gid, lockFile ? 0666 : 0664, repairs, error);
    }
    if (fd >= 0) close(fd);
    close(dir);
    return ok;
}

bool osTakeBackFilesOfOutsiders(const std::string& folder, const std::vector<std::string>& skip,
                                std::vector<std::string>& repairs, std::string& error) {
    struct stat folderInfo;
    int dir = openFolder(folder, folderInfo, error);
    if (dir < 0) return false;
    int listing = dup(dir);
    DIR* names = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!names) {
        error = folder + ": " + std::strerror(errno);
        if (listing >= 0) close(listing);
        close(dir);
        return false;
    }
    bool ok = true;
    for (struct dirent* entry; ok && (entry = readdir(names)) != nullptr;) {
        std::string name = entry->d_name;
        if (name == "." || name == ".." || std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
        struct stat info;
        // Only a regular file of one name is the folder's own; a device is
        // never opened, and a link never followed.
        if (fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
            info.st_nlink != 1 || !ownerOutside(info.st_uid, folderInfo))
            continue;
        const std::string what = folder + "/" + name;
        if (geteuid() != 0) {
            ok = false;
            error = outsiderText(what, info.st_uid, folderInfo.st_gid) +
                    ": that account may still write it, and only root may take it back; run init --group as root";
            break;
        }
        int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        struct stat opened;
        // The name may have been replaced since: what is changed is what was looked at.
        if (fd < 0 || fstat(fd, &opened) != 0 || opened.st_ino != info.st_ino || opened.st_dev != info.st_dev) {
            if (fd >= 0) close(fd);
            continue;
        }
        // Writable by every account, or set-ID, she would keep it through
        // the folder's owner: those bits go with her ownership.
        const mode_t mode = opened.st_mode & 07777;
        const mode_t kept = mode & ~(S_IWOTH | S_ISUID | S_ISGID);
        if (fchown(fd, folderInfo.st_uid, static_cast<gid_t>(-1)) == 0 && (kept == mode || fchmod(fd, kept) == 0))
            repairs.push_back(what + ": now owner " + accountName(folderInfo.st_uid) +
                              (kept != mode ? ", mode " + octal(kept) : "") + " (was owner " +
                              accountName(info.st_uid) + (kept != mode ? ", mode " + octal(mode) : "") +
                              ", who is not in group " + groupName(folderInfo.st_gid) + ")");
        else {
            ok = false;
            error = what + ": " + std::strerror(errno);
        }
        close(fd);
    }
    closedir(names);
    close(dir);
    return ok;
}

bool osSyncSetUp(const std::string& folder, const std::vector<std::string>& names, std::string& error) {
    struct stat folderInfo;
    int dir = openFolder(folder, folderInfo, error);
    if (dir < 0) return false;
    bool ok = true;
    for (const std::string& name : names) {
        int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        struct stat info;
        if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) ok = synced(fd, folder + "/" + name, error);
        if (fd >= 0) close(fd);
        if (!ok) break;
    }
    ok = ok && synced(dir, folder, error);
    close(dir);
    return ok;
}

std::string osLockFileName() { return std::string(kLockFilePrefix) + kConfigurationLockName + kLockFileSuffix; }

PathFacts osPathFacts(const std::string& path) {
    PathFacts facts;
    struct stat info;
    // Any failure of lstat, not just a missing name, returns the defaults, where owner and group
    // are 0. Callers must look at `exists` before the other fields.
    if (lstat(path.c_str(), &info) != 0) return facts;
    facts.exists = true;
    facts.link = S_ISLNK(info.st_mode);
    facts.regular = S_ISREG(info.st_mode);
    facts.directory = S_ISDIR(info.st_mode);
    facts.kind = kindOf(info.st_mode);
    facts.hasModes = true;
    // Masks off the file type bits: 0100664 becomes 0664.
    facts.mode = info.st_mode & 07777;
    facts.group = info.st_gid;
    facts.groupName = groupName(info.st_gid);
    facts.owner = info.st_uid;
    facts.ownerName = accountName(info.st_uid);
    facts.links = static_cast<unsigned>(info.st_nlink);
    return facts;
}

bool osIsMountPoint(const std::string& path) {
    struct statx file, folder;
    constexpr unsigned kMask = STATX_MNT_ID | STATX_INO;
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, kMask, &file) != 0 ||
        statx(AT_FDCWD, osFolderOf(path).c_str(), 0, kMask, &folder) != 0)
        return false;
    // Without mount ids (kernels before 5.8), a mount from another file
    // system still shows in the device.
    if ((file.stx_mask & folder.stx_mask & STATX_MNT_ID) != 0) return file.stx_mnt_id != folder.stx_mnt_id;
    return file.stx_dev_major != folder.stx_dev_major || file.stx_dev_minor != folder.stx_dev_minor;
}

FILE* osOpenUserInput(const std::string& path, bool& stream, std::string& error) {
    // Standard input is duplicated, so closing the returned file leaves descriptor 0 open. Without
    // O_NONBLOCK, opening a FIFO waits until a writer appears.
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
    // Set only once the input is known to be open and no folder; on an earlier failure the
    // caller's value is untouched.
    stream = !S_ISREG(info.st_mode);
    FILE* file = fdopen(fd, "rb");
    if (!file) {
        error = std::strerror(errno);
        close(fd);
    }
    return file;
}

namespace {

// A pipe to oneself: a wake is a byte in it, so that one sent before the
// sleep is not lost, and write() is safe in a signal handler.
int wakePipe[2] = {-1, -1};

}  // namespace

bool osPrepareWake(std::string& error) {
    if (wakePipe[0] >= 0) return true;
    if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) == 0) return true;
    error = std::strerror(errno);
    return false;
}

void osWake() {
    int saved = errno;  // a signal handler leaves errno as it found it
    // A full pipe holds a wake already.
    ssize_t written = write(wakePipe[1], "w", 1);
    (void)written;
    errno = saved;
}

void osSleepUntilWoken() {
    struct pollfd wait = {wakePipe[0], POLLIN, 0};
    while (poll(&wait, 1, -1) < 0 && errno == EINTR) {
    }
    char drained[64];
    while (read(wakePipe[0], drained, sizeof drained) > 0) {
    }
}

bool osIsTerminal(FILE* stream) { return isatty(fileno(stream)) == 1; }

FILE* osPrivateTemporary() { return std::tmpfile(); }

namespace {

bool inGroup(gid_t group) {
    // Checked apart because POSIX does not promise that getgroups lists the effective group.
    if (getegid() == group) return true;
    // A size of 0 asks only for the number of groups. If a call fails, the count is negative and
    // the loop does not run.
    int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? static_cast<size_t>(count) : 0);
    count = getgroups(count, groups.data());
    for (int i = 0; i < count; ++i)
        if (groups[static_cast<size_t>(i)] == group) return true;
    return false;
}

}  // namespace

std::string osCommitRefusal(const std::string& folder, const std::string& file) {
    if (osIsMountPoint(file))
        return "cannot replace " + file + ": something is mounted over it, and a commit cannot move a new file "
               "onto a mount point (EBUSY); unmount it and put the file itself there";
    std::string refused;
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        refused = folder;
    else if (access(file.c_str(), W_OK) != 0 && errno != ENOENT)
        refused = file;
    else
        return "";
    // No account may write there: sudo would be no help.
    if (errno == EROFS)
        return "cannot write " + refused + ": it is on a read-only file system, so no account, root included, may "
               "change the configuration until that is mounted read-write";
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
