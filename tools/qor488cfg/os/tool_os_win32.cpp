#include "os/tool_os.h"
#include "os/windows_error_text.h"

#include "package/module_files.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdlib>

std::string lastErrorText(unsigned long code) {
    char text[512] = "";
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  sizeof text, nullptr);
    // Without the line end the system puts after its sentence.
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ')) --length;
    return std::string(text, length);
}

std::string lastErrorText() { return lastErrorText(GetLastError()); }

void* osOpenLibrary(std::string& error) {
    HMODULE library = LoadLibraryA(QOR488CONFIG_LOADED_FILE);
    if (!library) error = std::string(QOR488CONFIG_LOADED_FILE) + ": " + lastErrorText();
    return reinterpret_cast<void*>(library);
}

void* osLibrarySymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void osCloseLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

std::string osLibraryPath(void* library) {
    char path[MAX_PATH + 1] = "";
    DWORD length = GetModuleFileNameA(static_cast<HMODULE>(library), path, sizeof path);
    return std::string(path, length);
}

void osSetEnvironment(const char* name, const char* value) {
    // The process's block for the system, the C runtime's copy for getenv.
    SetEnvironmentVariableA(name, value);
    _putenv_s(name, value);
}

bool osGroupExists(const std::string& group) {
    // Asked for its size first, an existing account fails only for want of room.
    DWORD sidSize = 0, domainSize = 0;
    SID_NAME_USE use;
    if (LookupAccountNameA(nullptr, group.c_str(), nullptr, &sidSize, nullptr, &domainSize, &use)) return true;
    return GetLastError() == ERROR_INSUFFICIENT_BUFFER;
}

// NTFS journals the folder's entries and security descriptors itself; a
// folder handle cannot be flushed without write access to it.
bool osSyncSetUp(const std::string&, const std::vector<std::string>&, std::string&) { return true; }

// Access lists, not groups of the POSIX kind, decide on Windows.
bool osAccountInGroup(unsigned, unsigned) { return true; }

// The lock is a named kernel object, with no file.
std::string osLockFileName() { return ""; }

PathFacts osPathFacts(const std::string& path) {
    PathFacts facts;
    DWORD attributes = GetFileAttributesA(path.c_str());
    // A failure to read the attributes, whatever its reason, leaves the facts at their defaults.
    if (attributes == INVALID_FILE_ATTRIBUTES) return facts;
    facts.exists = true;
    // The tests go from link to folder to regular file, and each rules out the ones before, so a
    // link to a folder counts as a link alone.
    facts.link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    facts.directory = !facts.link && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.regular = !facts.link && !facts.directory && (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
    facts.kind = facts.link ? "a link (reparse point)" : facts.directory ? "a folder" : facts.regular ? "a regular file"
                                                                                                      : "a device";
    return facts;
}

FILE* osOpenUserInput(const std::string& path, bool& stream, std::string& error) {
    if (path == "-") {
        // Works on a duplicate, so the caller can close the FILE while descriptor 0 stays open.
        int fd = _dup(0);
        FILE* file = fd < 0 ? nullptr : _fdopen(fd, "rb");
        if (!file) {
            if (fd >= 0) _close(fd);
            error = "standard input cannot be read";
            return nullptr;
        }
        _setmode(_fileno(file), _O_BINARY);
        // True for a pipe or a console, false when input is redirected from a disk file.
        stream = GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) != FILE_TYPE_DISK;
        return file;
    }
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = "a folder, not a file";
        return nullptr;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = attributes == INVALID_FILE_ATTRIBUTES ? lastErrorText() : "cannot be opened";
        return nullptr;
    }
    stream = GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) != FILE_TYPE_DISK;
    return file;
}

// The folder's access list decides; the library's own message says what failed.
std::string osCommitRefusal(const std::string&, const std::string&) { return ""; }

namespace {

// An auto-reset event: a wake before the sleep keeps it set.
HANDLE wakeEvent = nullptr;

}  // namespace

bool osPrepareWake(std::string& error) {
    if (!wakeEvent) wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (wakeEvent) return true;
    error = "CreateEvent failed with error " + std::to_string(GetLastError());
    return false;
}

void osWake() { SetEvent(wakeEvent); }

void osSleepUntilWoken() { WaitForSingleObject(wakeEvent, INFINITE); }

bool osIsTerminal(FILE* stream) { return _isatty(_fileno(stream)) != 0; }

FILE* osPrivateTemporary() {
    char folder[MAX_PATH + 1], name[MAX_PATH + 1];
    // The 0 makes GetTempFileNameA pick an unused name and create the empty file at once, which
    // holds the name until fopen opens it.
    if (!GetTempPathA(sizeof folder, folder) || !GetTempFileNameA(folder, "qor", 0, name)) return nullptr;
    // T: kept in memory where it can be; D: deleted when closed.
    return std::fopen(name, "w+bTD");
}

// A volume mounted in a folder is a reparse point, refused as a link.
bool osIsMountPoint(const std::string&) { return false; }
