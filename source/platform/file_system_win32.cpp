// Win32 file operations for the safe save.
#include "platform/file_system.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

class Win32FileSystem final : public PlatFileSystem {
public:
    bool exists(const char* path) override {
        WIN32_FIND_DATAA data;
        HANDLE found = ::FindFirstFileA(path, &data);
        if (found == INVALID_HANDLE_VALUE) return false;
        ::FindClose(found);
        return true;
    }

    FILE* open(const char* path, const char* mode) override {
        if (std::strcmp(mode, "rb") != 0) return std::fopen(path, mode);
        // Readers share delete access, so that a commit of another process
        // can still move its new file over this one while it is read.
        HANDLE file = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            DWORD error = ::GetLastError();
            errno = (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) ? ENOENT : EACCES;
            return nullptr;
        }
        int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
        if (fd < 0) {
            ::CloseHandle(file);
            errno = EACCES;
            return nullptr;
        }
        FILE* stream = ::_fdopen(fd, "rb");
        if (!stream) ::_close(fd);
        return stream;
    }

    CreateResult createExclusive(const char* path, FILE** stream) override {
        *stream = nullptr;
        HANDLE file = ::CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return ::GetLastError() == ERROR_FILE_EXISTS ? CreateResult::NameTaken : CreateResult::Failed;
        // Keep writing through the handle of the creation: reopening by name
        // would let someone swap the file in between.
        int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
        if (fd < 0) {
            ::CloseHandle(file);
            return CreateResult::Created;
        }
        *stream = ::_fdopen(fd, "wb");
        if (!*stream) ::_close(fd);
        return CreateResult::Created;
    }

    void adoptPermissions(FILE*, const char*) override {
        // The replacing move keeps the folder's inherited access rules.
    }

    bool flushToDisk(FILE* stream) override {
        if (std::fflush(stream) != 0) return false;
        HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
        return file != INVALID_HANDLE_VALUE && ::FlushFileBuffers(file);
    }

    bool replace(const char* from, const char* to) override {
        // A reader without delete sharing (an editor, a scanner) refuses the
        // move for a moment; try again briefly before failing the commit.
        for (int attempt = 0;; ++attempt) {
            if (::MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING)) return true;
            DWORD error = ::GetLastError();
            if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == 40) return false;
            ::Sleep(5);
        }
    }

    bool remove(const char* path) override { return std::remove(path) == 0; }

    void syncFolder(const char*) override {
        // MoveFileExA's replace is already recorded by the file system journal.
    }

    size_t folderLength(const char* path) override {
        // What _splitpath calls the drive and the folder, without its
        // fixed-size buffers, for paths of any length.
        size_t length = 0;
        for (size_t i = 0; path[i]; ++i)
            if (path[i] == '\\' || path[i] == '/') length = i + 1;
        if (length == 0 && path[0] && path[1] == ':') length = 2;
        return length;
    }
};

Win32FileSystem systemFileSystem;
PlatFileSystem* installed = nullptr;

}  // namespace

PlatFileSystem& platFileSystem() { return installed ? *installed : systemFileSystem; }
void platSetFileSystem(PlatFileSystem* fileSystem) { installed = fileSystem; }
