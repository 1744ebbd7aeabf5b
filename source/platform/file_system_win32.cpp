// Win32 file operations for loading and saving, through the wide calls
// with extended-length paths.
#include "platform/account_sid_win32.h"
#include "platform/extended_path_win32.h"
#include "platform/file_system.h"
#include "platform/plat_memory.h"

#include <aclapi.h>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <memory>
#include <new>
#include <string>
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

namespace {

using OpenRefusal = PlatFileSystem::OpenRefusal;
using TargetFacts = PlatFileSystem::TargetFacts;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;

// Moves the open `file` over `to`, replacing what is there. A reader
// without delete sharing (an editor, a scanner) refuses it for a moment:
// tried again briefly, as a move by name is.
bool renameOpen(HANDLE file, const char* to) {
    std::wstring target = platExtendedPath(to);
    if (target.empty()) return false;
    size_t size = sizeof(FILE_RENAME_INFO) + (target.size() + 1) * sizeof(WCHAR);
    auto* info = static_cast<FILE_RENAME_INFO*>(platAlloc(size, PlatAllocNone, nullptr));
    if (!info) return false;
    std::memset(info, 0, size);
    info->ReplaceIfExists = TRUE;
    info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(WCHAR));
    std::memcpy(info->FileName, target.c_str(), (target.size() + 1) * sizeof(WCHAR));
    bool moved = false;
    for (int attempt = 0;; ++attempt) {
        if (::SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(size))) {
            moved = true;
            break;
        }
        DWORD error = ::GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == 40) break;
        ::Sleep(5);
    }
    platFree(info);
    return moved;
}

// Deletes the open `file` once its handle closes.
void deleteOpen(HANDLE file) {
    FILE_DISPOSITION_INFO disposition = {TRUE};
    (void)::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

// A C stream over `file`, which it then owns; null (the handle closed)
// when none can be attached.
FILE* streamOver(HANDLE file, int flags, const char* mode) {
    int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), flags | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(file);
        return nullptr;
    }
    FILE* stream = ::_fdopen(fd, mode);
    if (!stream) ::_close(fd);
    return stream;
}

// What the checks of an open file need to know of it.
struct OpenFileFacts {
    DWORD attributes = 0;
    uint64_t size = 0;
};

// Attributes and size by the handle's own queries: GetFileInformationByHandle
// would also fetch the volume's serial number, which costs a round trip to
// the mount manager under Wine on every lock and commit.
bool queryFacts(HANDLE file, OpenFileFacts* facts) {
    FILE_ATTRIBUTE_TAG_INFO tag;
    FILE_STANDARD_INFO standard;
    if (::GetFileType(file) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) ||
        !::GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard))
        return false;
    facts->attributes = tag.FileAttributes | (standard.Directory ? FILE_ATTRIBUTE_DIRECTORY : 0);
    facts->size = static_cast<uint64_t>(standard.EndOfFile.QuadPart);
    return true;
}

// Whether an open handle is a plain file on a disk: not a folder, a device,
// a pipe or (when `allowLink` is false) a link or junction itself.
bool isPlainFile(HANDLE file, bool allowLink, OpenFileFacts* facts) {
    if (!queryFacts(file, facts)) return false;
    DWORD refused = allowLink ? (kNotAFile & ~FILE_ATTRIBUTE_REPARSE_POINT) : kNotAFile;
    return (facts->attributes & refused) == 0;
}

// Whether the file's access list grants anything: one that stayed empty
// (a folder that passes nothing on) would publish a file nobody may open.
bool letsAnyoneIn(HANDLE file) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                          &descriptor) != ERROR_SUCCESS)
        return false;
    bool grants = !dacl || dacl->AceCount > 0;  // no list at all lets everyone in
    ::LocalFree(descriptor);
    return grants;
}

// A descriptor whose protected access list grants full access to the
// file's owner, the account of `token` and SYSTEM, and nothing to anybody
// else, for files that others must not open before they are complete.
// The owner (OWNER RIGHTS) is whoever the system creates the file for, an
// impersonated caller included, so that no thread's token need be looked
// at on each creation; the account is named too because Wine gives its
// files the rights of the accounts they name. Null when it cannot be
// built; LocalFree it.
PSECURITY_DESCRIPTOR creatorOnlyDescriptor(HANDLE token) {
    std::string sid;
    if (!platTokenAccountSid(token, sid)) return nullptr;
    std::string sddl = "D:P(A;;FA;;;OW)(A;;FA;;;" + sid + ")(A;;FA;;;SY)";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return nullptr;
    return descriptor;
}

// The process's account never changes: its descriptor is built on the
// first creation and kept until the library is unloaded.
class ProcessDescriptor {
public:
    ~ProcessDescriptor() {
        ::LocalFree(descriptor_);
        descriptor_ = nullptr;
    }
    PSECURITY_DESCRIPTOR get() {
        ::AcquireSRWLockExclusive(&lock_);
        HANDLE token = nullptr;
        if (!descriptor_ && ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
            descriptor_ = creatorOnlyDescriptor(token);
            ::CloseHandle(token);
        }
        PSECURITY_DESCRIPTOR descriptor = descriptor_;
        ::ReleaseSRWLockExclusive(&lock_);
        return descriptor;
    }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

ProcessDescriptor processDescriptor;

// CreateFileW with the creator-only descriptor, so that the file is never
// open to anyone else, not even for the moment before its rights are set.
HANDLE createForCreatorOnly(const char* path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    PSECURITY_DESCRIPTOR descriptor = processDescriptor.get();
    if (!descriptor) return INVALID_HANDLE_VALUE;
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    return ::CreateFileW(platExtendedPath(path).c_str(), access, share, &attributes, disposition, flags, nullptr);
}

// A listed name as the byte string the matchers compare, when it is plain
// ASCII: no other name is one the library makes, and no conversion could
// make one that merely resembles such a name look like it.
bool asciiName(const wchar_t* wide, char* name, size_t size) {
    size_t i = 0;
    for (; wide[i]; ++i) {
        if (wide[i] > 0x7F || i + 1 >= size) return false;
        name[i] = static_cast<char>(wide[i]);
    }
    name[i] = 0;
    return true;
}

std::string folderOf(const char* path, size_t length) { return length == 0 ? std::string(".\\") : std::string(path, length); }

// Opens an existing plain file of at most `sizeLimit` bytes for reading
// (its access list included); INVALID_HANDLE_VALUE with the reason
// otherwise. A folder opens too (backup semantics), to be refused as one.
HANDLE openRegular(const char* path, bool followLink, DWORD share, uint64_t sizeLimit, uint64_t* size,
                   OpenRefusal* refusal) {
    DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE file =
        ::CreateFileW(platExtendedPath(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            *refusal = OpenRefusal::Absent;
        else if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
            *refusal = OpenRefusal::Busy;
        else
            *refusal = OpenRefusal::Failed;
        return INVALID_HANDLE_VALUE;
    }
    OpenFileFacts facts;
    *refusal = OpenRefusal::None;
    if (!isPlainFile(file, followLink, &facts)) {
        bool link = facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT;
        *refusal = link ? OpenRefusal::Link : OpenRefusal::NotRegular;
    } else if ((*size = facts.size) > sizeLimit) {
        *refusal = OpenRefusal::TooLarge;
    }
    if (*refusal == OpenRefusal::None) return file;
    ::CloseHandle(file);
    return INVALID_HANDLE_VALUE;
}

// Gives `made` the access list of the plain file `source` as it stands,
// its inherited entries and its protection from inheritance included, as
// a replace of the file by the system keeps it. Set as it is: having
// SetSecurityInfo work out the folder's inheritance again would cost a
// walk of the folder's own list on every commit. Read in one call where it
// fits the usual room, as nearly every list does.
bool copyAccessList(HANDLE source, HANDLE made) {
    alignas(void*) char usual[1024];
    std::unique_ptr<char[]> larger;
    PSECURITY_DESCRIPTOR descriptor = usual;
    DWORD needed = 0;
    bool read = ::GetKernelObjectSecurity(source, DACL_SECURITY_INFORMATION, descriptor, sizeof usual, &needed);
    if (!read && ::GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        larger.reset(new (std::nothrow) char[needed]);
        descriptor = larger.get();
        read = descriptor && ::GetKernelObjectSecurity(source, DACL_SECURITY_INFORMATION, descriptor, needed, &needed);
    }
    return read && ::SetKernelObjectSecurity(made, DACL_SECURITY_INFORMATION, descriptor);
}

// The file a lock's read kept open, shared without delete access: while it
// is open the system lets nobody move another file over its name or
// remove it, so that it is still the file a save under that lock replaces.
// Closed before anything of this process replaces or removes that name.
class KeptFile {
public:
    ~KeptFile() { release(nullptr); }
    void keep(const char* path, HANDLE file) {
        ::AcquireSRWLockExclusive(&lock_);
        HANDLE earlier = file_;
        file_ = file;
        path_ = path;
        ::ReleaseSRWLockExclusive(&lock_);
        if (earlier != INVALID_HANDLE_VALUE) ::CloseHandle(earlier);
    }
    // Closes the kept file: any, or (with a path) only the one of `path`.
    void release(const char* path) {
        ::AcquireSRWLockExclusive(&lock_);
        HANDLE file = INVALID_HANDLE_VALUE;
        if (file_ != INVALID_HANDLE_VALUE && (!path || names(path))) {
            file = file_;
            file_ = INVALID_HANDLE_VALUE;
            path_.clear();
        }
        ::ReleaseSRWLockExclusive(&lock_);
        if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    }
    // Copies the kept file's access list to `made` when it is the file of
    // `path`: true with the copy's result in *copied, false when none is
    // kept for `path`.
    bool copyAccessListTo(const char* path, HANDLE made, bool* copied) {
        ::AcquireSRWLockShared(&lock_);
        bool kept = file_ != INVALID_HANDLE_VALUE && names(path);
        if (kept) *copied = copyAccessList(file_, made);
        ::ReleaseSRWLockShared(&lock_);
        return kept;
    }

private:
    // The lock and its saves name the file by the same string; the system
    // compares names without regard to case.
    bool names(const char* path) const { return ::_stricmp(path_.c_str(), path) == 0; }

    SRWLOCK lock_ = SRWLOCK_INIT;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::string path_;
};

class Win32FileSystem final : public PlatFileSystem {
public:
    FILE* openForReading(const char* path, bool followLink, uint64_t sizeLimit, OpenRefusal* refusal) override {
        uint64_t size = 0;
        HANDLE file = openRegular(path, followLink, kShareAll, sizeLimit, &size, refusal);
        if (file == INVALID_HANDLE_VALUE) return nullptr;
        FILE* stream = streamOver(file, _O_RDONLY, "rb");
        if (!stream) *refusal = OpenRefusal::Failed;
        return stream;
    }

    bool compareFile(const char* path, bool followLink, const char* bytes, size_t size, bool* same,
                     OpenRefusal* refusal) override {
        HANDLE file = compareWith(path, followLink, kShareAll, bytes, size, same, refusal);
        if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
        return file != INVALID_HANDLE_VALUE;
    }

    bool compareFileKept(const char* path, bool followLink, const char* bytes, size_t size, bool* same,
                         OpenRefusal* refusal) override {
        HANDLE file =
            compareWith(path, followLink, FILE_SHARE_READ | FILE_SHARE_WRITE, bytes, size, same, refusal);
        if (file != INVALID_HANDLE_VALUE) kept_.keep(path, file);
        return file != INVALID_HANDLE_VALUE;
    }

    void releaseKept() override { kept_.release(nullptr); }

    TargetFacts inspectTarget(const char* path) override {
        TargetFacts facts;
        // The attributes of the name itself: a link or junction shows as a
        // reparse point and is not looked through.
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (::GetFileAttributesExW(platExtendedPath(path).c_str(), GetFileExInfoStandard, &data)) {
            if (data.dwFileAttributes & kNotAFile)
                facts.state = TargetFacts::State::NotRegular;
            else
                facts.state = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? TargetFacts::State::ReadOnly
                                                                               : TargetFacts::State::Regular;
            return facts;
        }
        if (::GetLastError() != ERROR_FILE_NOT_FOUND) {
            facts.state = TargetFacts::State::NoFolder;
            return facts;
        }
        // The folder may be a link or junction: the administrator's choice.
        DWORD folder = ::GetFileAttributesW(platExtendedPath(folderOf(path, folderLength(path)).c_str()).c_str());
        bool usable = folder != INVALID_FILE_ATTRIBUTES && (folder & FILE_ATTRIBUTE_DIRECTORY);
        facts.state = usable ? TargetFacts::State::Absent : TargetFacts::State::NoFolder;
        return facts;
    }

    CreateResult createExclusive(const char* path, FILE** stream) override {
        *stream = nullptr;
        // Access rules may be set through this handle: the new file gets
        // those of the target it replaces before the move.
        // Opened without sharing, which keeps a removal of leftovers off it,
        // and with the right to move and delete it through this handle.
        // Written through, as MoveFileEx opens what it moves for its
        // write-through: the move through this handle is then on the disk
        // when it returns, without a second flush of the file.
        HANDLE file = createForCreatorOnly(path, GENERIC_READ | GENERIC_WRITE | READ_CONTROL | WRITE_DAC | DELETE, 0,
                                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH);
        if (file == INVALID_HANDLE_VALUE)
            return ::GetLastError() == ERROR_FILE_EXISTS ? CreateResult::NameTaken : CreateResult::Failed;
        // Keep writing through the handle of the creation: reopening by name
        // would let someone swap the file in between.
        *stream = streamOver(file, _O_RDWR, "w+b");
        return CreateResult::Created;
    }

    FILE* openForWritingInPlace(const char* path) override {
        // The descriptor applies only when the file is created.
        HANDLE file = createForCreatorOnly(path, GENERIC_WRITE | READ_CONTROL | WRITE_DAC, FILE_SHARE_READ,
                                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
        if (file == INVALID_HANDLE_VALUE) return nullptr;
        OpenFileFacts facts;
        if (!isPlainFile(file, false, &facts) || !::SetEndOfFile(file)) {
            ::CloseHandle(file);
            return nullptr;
        }
        return streamOver(file, _O_WRONLY, "wb");
    }

    bool adoptPermissions(FILE* stream, const char* target, const TargetFacts& facts) override {
        HANDLE made = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
        if (made == INVALID_HANDLE_VALUE) return false;
        // A new target gets what the folder's inheritance gives: an empty
        // access list that is no longer protected is filled with the
        // folder's inheritable entries, as SetSecurityInfo documents.
        if (facts.state != TargetFacts::State::Regular) {
            ACL empty;
            return ::InitializeAcl(&empty, sizeof empty, ACL_REVISION) &&
                   ::SetSecurityInfo(made, SE_FILE_OBJECT,
                                     DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                     nullptr, &empty, nullptr) == ERROR_SUCCESS &&
                   letsAnyoneIn(made);
        }
        bool copied = false;
        if (kept_.copyAccessListTo(target, made, &copied)) return copied;
        HANDLE source = ::CreateFileW(platExtendedPath(target).c_str(), READ_CONTROL, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (source == INVALID_HANDLE_VALUE) return false;
        OpenFileFacts sourceFacts;
        copied = isPlainFile(source, false, &sourceFacts) && copyAccessList(source, made);
        ::CloseHandle(source);
        return copied;
    }

    bool flushToDisk(FILE* stream) override {
        if (std::fflush(stream) != 0) return false;
        HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
        return file != INVALID_HANDLE_VALUE && ::FlushFileBuffers(file);
    }

    bool replace(const char* from, const char* to, bool writeThrough) override {
        kept_.release(to);
        DWORD flags = MOVEFILE_REPLACE_EXISTING | (writeThrough ? MOVEFILE_WRITE_THROUGH : 0);
        // A reader without delete sharing (an editor, a scanner) refuses the
        // move for a moment; try again briefly before failing the commit.
        for (int attempt = 0;; ++attempt) {
            if (::MoveFileExW(platExtendedPath(from).c_str(), platExtendedPath(to).c_str(), flags)) return true;
            DWORD error = ::GetLastError();
            if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == 40) return false;
            ::Sleep(5);
        }
    }

    bool remove(const char* path) override {
        kept_.release(path);
        return ::DeleteFileW(platExtendedPath(path).c_str()) != 0;
    }

    // Through the temporary's own handle, still open: whatever its name
    // gives by now, the move and the removal reach this file alone. The
    // handle was created write-through, so the move is too.
    bool publish(FILE* stream, const char*, const char* to, bool) override {
        HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
        kept_.release(to);
        bool moved = renameOpen(file, to);
        if (!moved) deleteOpen(file);
        std::fclose(stream);
        return moved;
    }

    void discard(FILE* stream, const char*) override {
        deleteOpen(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream))));
        std::fclose(stream);
    }

    // The replace asked for write-through: it is on the disk already.
    bool syncFolder(const char*) override { return true; }

    int removeRegularFiles(const char* path, bool (*matches)(const char* name)) override {
        std::wstring folder = platExtendedPath(folderOf(path, folderLength(path)).c_str());
        if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
        WIN32_FIND_DATAW entry;
        HANDLE listing = ::FindFirstFileW((folder + L"*").c_str(), &entry);
        if (listing == INVALID_HANDLE_VALUE) return 0;
        int removed = 0;
        do {
            char name[MAX_PATH];
            // DeleteFileW removes a link itself, never what it points to.
            if (asciiName(entry.cFileName, name, sizeof name) && matches(name) &&
                !(entry.dwFileAttributes & kNotAFile) && ::DeleteFileW((folder + entry.cFileName).c_str()))
                ++removed;
        } while (::FindNextFileW(listing, &entry));
        ::FindClose(listing);
        return removed;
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

private:
    // The file compared with `bytes` piece by piece, one byte more than
    // `size` asked for at the end to tell a longer file; its handle still
    // open, or INVALID_HANDLE_VALUE with the reason when it was not read.
    static HANDLE compareWith(const char* path, bool followLink, DWORD share, const char* bytes, size_t size,
                              bool* same, OpenRefusal* refusal) {
        uint64_t expected = 0;
        HANDLE file = openRegular(path, followLink, share, size, &expected, refusal);
        if (file == INVALID_HANDLE_VALUE) return file;
        *same = expected == size;
        char piece[kComparePiece];
        size_t total = 0;
        while (*same && total < size) {
            DWORD got = 0;
            DWORD want = static_cast<DWORD>(std::min(sizeof piece, size + 1 - total));
            if (!::ReadFile(file, piece, want, &got, nullptr)) {
                ::CloseHandle(file);
                *refusal = OpenRefusal::Failed;
                return INVALID_HANDLE_VALUE;
            }
            if (got == 0) break;
            *same = got <= size - total && std::memcmp(piece, bytes + total, got) == 0;
            total += got;
        }
        if (total != size) *same = false;
        return file;
    }

    KeptFile kept_;
};

PlatNeverDestroyed<Win32FileSystem> systemFileSystem;
PlatFileSystem* installed = nullptr;

}  // namespace

uint32_t platLastOsError() { return ::GetLastError(); }

bool platOsErrorText(uint32_t osError, char* text, size_t size) {
    char* message = nullptr;
    DWORD length = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                        FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, osError, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                    reinterpret_cast<char*>(&message), 0, nullptr);
    bool found = length > 0 && message && size > 0;
    if (found) std::snprintf(text, size, "%s", message);
    if (message) ::LocalFree(message);
    return found;
}

PlatFileSystem& platFileSystem() { return installed ? *installed : systemFileSystem.value; }
void platSetFileSystem(PlatFileSystem* fileSystem) { installed = fileSystem; }
