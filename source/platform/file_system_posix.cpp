// POSIX file operations for the safe save.
#include "platform/file_system.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class PosixFileSystem final : public PlatFileSystem {
public:
    bool exists(const char* path) override {
        struct stat info;
        return ::stat(path, &info) == 0;
    }

    FILE* open(const char* path, const char* mode) override { return std::fopen(path, mode); }

    CreateResult createExclusive(const char* path, FILE** stream) override {
        *stream = nullptr;
        int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) return errno == EEXIST ? CreateResult::NameTaken : CreateResult::Failed;
        *stream = ::fdopen(fd, "wb");
        if (!*stream) ::close(fd);
        return CreateResult::Created;
    }

    void adoptPermissions(FILE* stream, const char* target) override {
        struct stat info;
        if (::stat(target, &info) != 0) return;  // a new target keeps what the umask gave
        int fd = ::fileno(stream);
        struct stat made;
        bool known = ::fstat(fd, &made) == 0;
        // Owner and group only where the process may set them; the mode after,
        // since changing the owner can clear set-id bits. What already
        // matches is left alone: each change is one more inode update to
        // flush.
        if (!known || made.st_uid != info.st_uid || made.st_gid != info.st_gid) {
            if (::fchown(fd, info.st_uid, info.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), info.st_gid);
            known = false;
        }
        if (!known || (made.st_mode & 07777) != (info.st_mode & 07777)) (void)::fchmod(fd, info.st_mode & 07777);
    }

    bool flushToDisk(FILE* stream) override {
        if (std::fflush(stream) != 0) return false;
        return ::fsync(::fileno(stream)) == 0;
    }

    bool replace(const char* from, const char* to) override { return ::rename(from, to) == 0; }

    bool remove(const char* path) override { return ::unlink(path) == 0; }

    void syncFolder(const char* path) override {
        size_t length = folderLength(path);
        char folder[4096];
        if (length >= sizeof folder) return;
        if (length == 0) {
            std::strcpy(folder, ".");
        } else {
            std::memcpy(folder, path, length);
            folder[length] = 0;
        }
        int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        (void)::fsync(fd);
        ::close(fd);
    }

    size_t folderLength(const char* path) override {
        const char* slash = std::strrchr(path, '/');
        return slash ? static_cast<size_t>(slash - path) + 1 : 0;
    }
};

PosixFileSystem systemFileSystem;
PlatFileSystem* installed = nullptr;

}  // namespace

PlatFileSystem& platFileSystem() { return installed ? *installed : systemFileSystem; }
void platSetFileSystem(PlatFileSystem* fileSystem) { installed = fileSystem; }
