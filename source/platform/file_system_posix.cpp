// POSIX file operations for loading and saving.
#include "platform/file_system.h"
#include "platform/plat_memory.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using OpenRefusal = PlatFileSystem::OpenRefusal;
using TargetFacts = PlatFileSystem::TargetFacts;

OpenRefusal refusalOf(int error, bool followLink) {
    switch (error) {
        case ENOENT: return OpenRefusal::Absent;
        case ELOOP: return followLink ? OpenRefusal::Failed : OpenRefusal::Link;
        case EACCES:
        case EPERM: return OpenRefusal::Denied;
        default: return OpenRefusal::Failed;
    }
}

// The folder part of `path` ("." for a bare name).
std::string folderOf(const char* path, size_t length) { return length == 0 ? std::string(".") : std::string(path, length); }

// A new file is readable by whoever may read its folder, and writable by
// the folder's group when the folder is: the installer's choice, not the
// umask of whichever process happens to create the file first.
unsigned modeFromFolder(mode_t folder) {
    unsigned mode = 0600;
    if (folder & S_IRGRP) mode |= 0040;
    if (folder & S_IWGRP) mode |= 0020;
    if (folder & S_IROTH) mode |= 0004;
    return mode;
}

// Opens an existing regular file of at most `sizeLimit` bytes for reading;
// -1 with the reason otherwise. Non-blocking, so that a FIFO or a device at
// the name cannot hold the open; the descriptor's own type and size decide
// the rest.
int openRegular(const char* path, bool followLink, uint64_t sizeLimit, struct stat* info, OpenRefusal* refusal) {
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        *refusal = refusalOf(errno, followLink);
        return -1;
    }
    *refusal = OpenRefusal::None;
    if (::fstat(fd, info) != 0) {
        *refusal = OpenRefusal::Failed;
    } else if (!S_ISREG(info->st_mode)) {
        *refusal = OpenRefusal::NotRegular;
    } else if (static_cast<uint64_t>(info->st_size) > sizeLimit) {
        *refusal = OpenRefusal::TooLarge;
    }
    if (*refusal == OpenRefusal::None) return fd;
    ::close(fd);
    return -1;
}

// A read-only stream over a descriptor just opened for reading: fdopen
// would ask the descriptor for its mode first, a system call per load.
FILE* readStreamOver(int fd) {
    cookie_io_functions_t calls = {};
    calls.read = [](void* cookie, char* buffer, size_t size) -> ssize_t {
        return ::read(static_cast<int>(reinterpret_cast<intptr_t>(cookie)), buffer, size);
    };
    calls.seek = [](void* cookie, off64_t* offset, int whence) -> int {
        off64_t at = ::lseek64(static_cast<int>(reinterpret_cast<intptr_t>(cookie)), *offset, whence);
        if (at < 0) return -1;
        *offset = at;
        return 0;
    };
    calls.close = [](void* cookie) { return ::close(static_cast<int>(reinterpret_cast<intptr_t>(cookie))); };
    return ::fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), "rb", calls);
}

// A writer's temporary carries an open-file-description lock for as long
// as its writer has it open: the kernel drops it when the writer dies, so
// a file without one is a leftover, and one with it is in use.
struct flock wholeFile(short type) {
    struct flock range;
    std::memset(&range, 0, sizeof range);
    range.l_type = type;
    range.l_whence = SEEK_SET;
    return range;
}

bool markInUse(int fd) {
    struct flock range = wholeFile(F_WRLCK);
    return ::fcntl(fd, F_OFD_SETLK, &range) == 0;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes the temporary `name` of the folder `folder`, last seen as `seen`,
// unless a live writer holds it. The removal holds a shared lock on the
// file meanwhile, which a writer that created the file a moment ago cannot
// mark against: its creation then counts as a name taken. A writer moves
// its temporary before it closes it, so the file that the name still gives
// under that lock is a dead writer's. A file this account cannot open
// cannot be asked; under the lock that every commit holds, it is taken for
// a leftover, as it always was.
bool removeLeftover(int folder, const char* name, const struct stat& seen) {
    int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return (errno == EACCES || errno == EPERM) && ::unlinkat(folder, name, 0) == 0;
    struct stat opened, named;
    struct flock range = wholeFile(F_RDLCK);
    bool removed = ::fstat(fd, &opened) == 0 && sameFile(opened, seen) && ::fcntl(fd, F_OFD_SETLK, &range) == 0 &&
                   ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(named, opened) &&
                   ::unlinkat(folder, name, 0) == 0;
    ::close(fd);
    return removed;
}

// Whether `path` names the file open as `fd`.
bool namesFile(const char* path, int fd) {
    struct stat named, open;
    return ::lstat(path, &named) == 0 && ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
           named.st_ino == open.st_ino;
}

class PosixFileSystem final : public PlatFileSystem {
public:
    FILE* openForReading(const char* path, bool followLink, uint64_t sizeLimit, OpenRefusal* refusal) override {
        struct stat info;
        int fd = openRegular(path, followLink, sizeLimit, &info, refusal);
        if (fd < 0) return nullptr;
        FILE* stream = readStreamOver(fd);
        if (!stream) {
            *refusal = OpenRefusal::Failed;
            ::close(fd);
        }
        return stream;
    }

    bool compareFile(const char* path, bool followLink, const char* bytes, size_t size, bool* same,
                     OpenRefusal* refusal) override {
        struct stat info;
        int fd = openRegular(path, followLink, size, &info, refusal);
        if (fd < 0) return false;
        // The size the descriptor gave ends the reading: no read for the
        // end of the file.
        size_t expected = static_cast<size_t>(info.st_size), total = 0;
        *same = expected == size;
        char piece[kComparePiece];
        ssize_t got = 1;
        while (*same && total < expected &&
               (got = ::read(fd, piece, std::min(sizeof piece, size + 1 - total))) > 0) {
            size_t count = static_cast<size_t>(got);
            *same = count <= size - total && std::memcmp(piece, bytes + total, count) == 0;
            total += count;
        }
        ::close(fd);
        if (got < 0) *refusal = OpenRefusal::Failed;
        if (got == 0) *same = false;  // cut short since it was looked at
        return got >= 0;
    }

    TargetFacts inspectTarget(const char* path) override {
        TargetFacts facts;
        struct stat info;
        if (::lstat(path, &info) == 0) {
            if (!S_ISREG(info.st_mode)) {
                facts.state = TargetFacts::State::NotRegular;
                return facts;
            }
            // Asked of the name without following it: the look above saw a
            // regular file there.
            bool writable = ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
            facts.state = writable ? TargetFacts::State::Regular : TargetFacts::State::ReadOnly;
            facts.readOnlySystem = !writable && errno == EROFS;
            facts.mode = info.st_mode & 0777;
            facts.owner = static_cast<long>(info.st_uid);
            facts.group = static_cast<long>(info.st_gid);
            return facts;
        }
        if (errno != ENOENT) {
            facts.state = TargetFacts::State::NoFolder;
            return facts;
        }
        // The folder may be a link: that is the administrator's choice.
        std::string folder = folderOf(path, folderLength(path));
        if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            facts.state = TargetFacts::State::NoFolder;
            return facts;
        }
        if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
            facts.state = TargetFacts::State::FolderReadOnly;
            facts.readOnlySystem = errno == EROFS;
            return facts;
        }
        facts.state = TargetFacts::State::Absent;
        facts.mode = modeFromFolder(info.st_mode);
        facts.group = static_cast<long>(info.st_gid);
        return facts;
    }

    CreateResult createExclusive(const char* path, FILE** stream) override {
        *stream = nullptr;
        int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return errno == EEXIST ? CreateResult::NameTaken : CreateResult::Failed;
        // Until it is marked, a removal of leftovers may take it (and a
        // removal under way keeps it from being marked): a name lost so is
        // a name taken, and the next one is tried.
        if (!markInUse(fd) || !namesFile(path, fd)) {
            ::close(fd);
            return CreateResult::NameTaken;
        }
        *stream = ::fdopen(fd, "w+b");
        if (!*stream) ::close(fd);
        return CreateResult::Created;
    }

    FILE* openForWritingInPlace(const char* path) override {
        int fd = ::open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0) return nullptr;
        struct stat info;
        FILE* stream = nullptr;
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::ftruncate(fd, 0) == 0) stream = ::fdopen(fd, "wb");
        if (!stream) ::close(fd);
        return stream;
    }

    bool adoptPermissions(FILE* stream, const char*, const TargetFacts& facts) override {
        int fd = ::fileno(stream);
        struct stat made;
        if (::fstat(fd, &made) != 0) return false;
        uid_t owner = facts.owner >= 0 ? static_cast<uid_t>(facts.owner) : made.st_uid;
        gid_t group = facts.group >= 0 ? static_cast<gid_t>(facts.group) : made.st_gid;
        // Owner and group only where the process may set them; the mode
        // after, since changing the owner can clear set-id bits. What
        // already matches is left alone: each change is one more inode
        // update to flush.
        if (made.st_uid != owner || made.st_gid != group) {
            if (::fchown(fd, owner, group) != 0 && ::fchown(fd, static_cast<uid_t>(-1), group) != 0) {
                // Neither took: the facts read again below decide the mode.
            }
            if (::fstat(fd, &made) != 0) return false;
        }
        unsigned mode = facts.mode & 0777;
        // The group's rights were meant for the target's group only.
        if (made.st_gid != group) mode &= ~0070u;
        if ((made.st_mode & 07777) == mode) return true;
        return ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
    }

    bool flushToDisk(FILE* stream) override {
        if (std::fflush(stream) != 0) return false;
        return ::fsync(::fileno(stream)) == 0;
    }

    // rename(2) replaces a link at `to` and never follows it; its
    // durability is the folder sync's.
    bool replace(const char* from, const char* to, bool) override { return ::rename(from, to) == 0; }

    bool remove(const char* path) override { return ::unlink(path) == 0; }

    bool publish(FILE* stream, const char* from, const char* to, bool writeThrough) override {
        int fd = ::fileno(stream);
        bool moved = namesFile(from, fd) && replace(from, to, writeThrough);
        if (!moved && namesFile(from, fd)) remove(from);
        std::fclose(stream);
        return moved;
    }

    void discard(FILE* stream, const char* path) override {
        if (namesFile(path, ::fileno(stream))) remove(path);
        std::fclose(stream);
    }

    bool syncFolder(const char* path) override {
        std::string folder = folderOf(path, folderLength(path));
        int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        bool synced = ::fsync(fd) == 0;
        ::close(fd);
        return synced;
    }

    int removeRegularFiles(const char* path, bool (*matches)(const char* name)) override {
        std::string folder = folderOf(path, folderLength(path));
        int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return 0;
        DIR* listing = ::fdopendir(fd);
        if (!listing) {
            ::close(fd);
            return 0;
        }
        int removed = 0;
        while (struct dirent* entry = ::readdir(listing)) {
            if (!matches(entry->d_name)) continue;
            // Relative to the folder's descriptor: a folder swapped in
            // between cannot redirect the removal, and unlinkat never
            // follows a link that replaced the file.
            struct stat info;
            if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
                removeLeftover(fd, entry->d_name, info))
                ++removed;
        }
        ::closedir(listing);
        return removed;
    }

    size_t folderLength(const char* path) override {
        const char* slash = std::strrchr(path, '/');
        return slash ? static_cast<size_t>(slash - path) + 1 : 0;
    }
};

PlatNeverDestroyed<PosixFileSystem> systemFileSystem;
PlatFileSystem* installed = nullptr;

}  // namespace

uint32_t platLastOsError() { return static_cast<uint32_t>(errno); }

bool platOsErrorText(uint32_t osError, char* text, size_t size) {
    if (size == 0) return false;
    // The GNU strerror_r returns the text, which may not be in `text`.
    char buffer[256];
    const char* message = strerror_r(static_cast<int>(osError), buffer, sizeof buffer);
    if (!message || !*message) return false;
    std::snprintf(text, size, "%s", message);
    return true;
}

PlatFileSystem& platFileSystem() { return installed ? *installed : systemFileSystem.value; }
void platSetFileSystem(PlatFileSystem* fileSystem) { installed = fileSystem; }
