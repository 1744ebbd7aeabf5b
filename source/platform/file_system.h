// The file operations behind a safe save. One implementation per OS; tests
// install a wrapper that fails a chosen operation, so that every failure
// path of a save is reachable without special permissions.
#ifndef QOR488CONFIG_PLATFORM_FILE_SYSTEM_H
#define QOR488CONFIG_PLATFORM_FILE_SYSTEM_H

#include <cstddef>
#include <cstdio>

class PlatFileSystem {
public:
    enum class CreateResult { Created, NameTaken, Failed };

    virtual ~PlatFileSystem() = default;

    virtual bool exists(const char* path) = 0;
    // A buffered byte stream without line-end translation, or null.
    virtual FILE* open(const char* path, const char* mode) = 0;
    // Creates `path` exclusively. On Created, *stream writes through the
    // handle of the creation (null when no stream could be attached).
    virtual CreateResult createExclusive(const char* path, FILE** stream) = 0;
    // Gives the new file the permissions of an existing target, so that
    // replacing the target does not change who may use it.
    virtual void adoptPermissions(FILE* stream, const char* target) = 0;
    // Flushes the stream and the operating system's buffers to the disk.
    virtual bool flushToDisk(FILE* stream) = 0;
    // Moves `from` over `to` in one step.
    virtual bool replace(const char* from, const char* to) = 0;
    virtual bool remove(const char* path) = 0;
    // Makes a finished replace in the folder of `path` durable.
    virtual void syncFolder(const char* path) = 0;
    // Length of the drive and folder part of `path`, separator included.
    virtual size_t folderLength(const char* path) = 0;
};

PlatFileSystem& platFileSystem();
// Test hook: null restores the operating system's implementation.
void platSetFileSystem(PlatFileSystem* fileSystem);

#endif
