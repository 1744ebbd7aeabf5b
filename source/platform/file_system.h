// The file operations behind loading and saving. One implementation per OS;
// tests install a wrapper that fails a chosen operation, so that every
// failure path is reachable without special permissions.
//
// Every name in a shared folder is untrusted: nothing here follows a final
// link unless asked to, blocks on a file type it did not expect, or decides
// from a second look-up by name what it learnt from the first.
#ifndef QOR488CONFIG_PLATFORM_FILE_SYSTEM_H
#define QOR488CONFIG_PLATFORM_FILE_SYSTEM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The piece a comparison with a remembered file reads at a time: a usual
// gpib.ini in one read, a large one without a second copy of it.
constexpr size_t kComparePiece = 64 * 1024;

class PlatFileSystem {
public:
    enum class CreateResult { Created, NameTaken, Failed };

    // Why openForReading gave no stream.
    enum class OpenRefusal { None, Absent, Link, NotRegular, TooLarge, Busy, Denied, Failed };

    // What a save learns of its target from one look at the name that
    // follows no final link, and the permissions its new file is to get.
    struct TargetFacts {
        // FolderReadOnly: absent, in a folder this account may not write
        // (where the system tells that apart from a missing one).
        enum class State { Regular, Absent, NotRegular, ReadOnly, NoFolder, FolderReadOnly };
        State state = State::Absent;
        // Existing target: its own; absent target: derived from the folder
        // (readable by whoever may read the folder, group-writable when the
        // folder is, in the folder's group).
        unsigned mode = 0600;
        long owner = -1;  // -1: whoever creates the file
        long group = -1;
        // ReadOnly or FolderReadOnly because the file system is mounted
        // read-only: no account, root included, may write there.
        bool readOnlySystem = false;
    };

    virtual ~PlatFileSystem() = default;

    // An existing regular file as a buffered byte stream without line-end
    // translation, or null with the reason. Never blocks on a FIFO or a
    // device; a final link is refused unless `followLink`; a file larger
    // than `sizeLimit` is refused before anything is read.
    virtual FILE* openForReading(const char* path, bool followLink, uint64_t sizeLimit, OpenRefusal* refusal) = 0;
    // The same checks, then whether the file holds exactly the `size`
    // bytes at `bytes` (*same), read in pieces against them and never
    // past one byte more than `size`: the cheap way to tell a file
    // unchanged. False with the reason when it could not be read; a file
    // longer than `size` is refused as TooLarge unread.
    virtual bool compareFile(const char* path, bool followLink, const char* bytes, size_t size, bool* same,
                             OpenRefusal* refusal) = 0;
    // compareFile for the caller's lock, whose saves replace the file:
    // where the system pins an open file's name (Windows: nobody can move
    // another file over it or remove it while it is open), the file stays
    // open until releaseKept or a replace of its name, and a save takes its
    // access rules through that handle: from the very file the read
    // checked, without opening it again. Elsewhere nothing is kept.
    virtual bool compareFileKept(const char* path, bool followLink, const char* bytes, size_t size, bool* same,
                                 OpenRefusal* refusal) {
        return compareFile(path, followLink, bytes, size, same, refusal);
    }
    // Closes what compareFileKept kept open, before the caller's lock ends.
    virtual void releaseKept() {}
    virtual TargetFacts inspectTarget(const char* path) = 0;
    // Creates `path` exclusively, readable and writable by its creator only,
    // marked as a live writer's temporary while the handle is open (POSIX)
    // or written through, so that a move through the handle is (Windows).
    // On Created, *stream reads and writes through the handle of the
    // creation (null when no stream could be attached).
    virtual CreateResult createExclusive(const char* path, FILE** stream) = 0;
    // Opens a regular file to be written in place (created owner-only when
    // absent), truncated only once it is known to be one; never a link.
    virtual FILE* openForWritingInPlace(const char* path) = 0;
    // Gives the file of `stream` the permissions that `facts` name (Windows:
    // the access rules of the existing target), so that replacing the target
    // does not change who may use it. False when they could not be given.
    virtual bool adoptPermissions(FILE* stream, const char* target, const TargetFacts& facts) = 0;
    // Flushes the stream and the operating system's buffers to the disk.
    virtual bool flushToDisk(FILE* stream) = 0;
    // Moves `from` over `to` in one step (a link at `to` is replaced, never
    // followed). With `writeThrough`, the move itself is on the disk when
    // the call returns where the system offers that (Windows).
    virtual bool replace(const char* from, const char* to, bool writeThrough) = 0;
    virtual bool remove(const char* path) = 0;
    // The end of a save through the temporary `from`, written through
    // `stream`: moves it over `to` and closes the stream. The name is moved
    // only while it still names the stream's file, and removed when the
    // move fails; false when it was not moved. Where a writer's temporary
    // is marked as in use while its stream is open (POSIX), the move comes
    // before the close, so that no removal of leftovers can take it.
    virtual bool publish(FILE* stream, const char* from, const char* to, bool writeThrough) {
        std::fclose(stream);
        if (replace(from, to, writeThrough)) return true;
        remove(from);
        return false;
    }
    // A failed save: closes the stream and removes `path` while it still
    // names the stream's file, never another writer's temporary.
    virtual void discard(FILE* stream, const char* path) {
        std::fclose(stream);
        remove(path);
    }
    // Makes a finished replace in the folder of `path` durable.
    virtual bool syncFolder(const char* path) = 0;
    // Removes the regular files of the folder of `path` whose names
    // `matches` accepts, never through a link, never another file type and
    // never a file that a live writer holds as its temporary; the number
    // removed.
    virtual int removeRegularFiles(const char* path, bool (*matches)(const char* name)) = 0;
    // Length of the drive and folder part of `path`, separator included.
    virtual size_t folderLength(const char* path) = 0;
};

PlatFileSystem& platFileSystem();
// The operating system's error number of the calling thread's last failed
// call (errno, or GetLastError), for naming the reason of a failure.
uint32_t platLastOsError();
// The system's message text for an error number; false when it has none.
bool platOsErrorText(uint32_t osError, char* text, size_t size);
// Test hook: null restores the operating system's implementation.
void platSetFileSystem(PlatFileSystem* fileSystem);

#endif
