// What the tool needs of the operating system; one file per system.
#ifndef QOR488CFG_TOOL_OS_H
#define QOR488CFG_TOOL_OS_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The library beside the tool (or where the system's loader finds it);
// null with a reason when it cannot be loaded.
void* osOpenLibrary(std::string& error);
void* osLibrarySymbol(void* library, const char* name);
void osCloseLibrary(void* library);
// The file a loaded library came from.
std::string osLibraryPath(void* library);

// Sets a variable of the process's environment, as the C library's getenv
// of a library loaded later sees it.
void osSetEnvironment(const char* name, const char* value);

bool osGroupExists(const std::string& group);

// Why this account may not change what `folder` holds, naming who may;
// empty when it may (or the system cannot tell).
std::string osWhyNotWritable(const std::string& folder);

// Creates `path` and its missing parents. With a group, the folder that
// holds gpib.ini is given to that group with write access for it.
bool osCreateConfigFolder(const std::string& path, const std::string& group, std::string& error);

// What lstat tells of a name, the name itself and not where a link leads.
struct PathFacts {
    bool exists = false;
    bool link = false;
    bool regular = false;
    bool directory = false;
    std::string kind;  // for messages: "a symbolic link", "a FIFO", ...
    // POSIX permissions and group; false where the system has none (ACLs).
    bool hasModes = false;
    unsigned mode = 0;
    unsigned group = 0;
    std::string groupName;
};
PathFacts osPathFacts(const std::string& path);

// Opens `path` for reading only when it is a regular file, without
// following a final link and without blocking on a FIFO or device; the
// type is decided from the opened descriptor. Null with a reason.
FILE* osOpenRegularFile(const std::string& path, std::string& error);

// A temporary file only this process can open, gone when it is closed.
FILE* osPrivateTemporary();

// The template file's problem for reading (get) or writing (set), or
// empty: the library gives one status for all of them.
std::string osTemplateFileProblem(const std::string& file, bool forWriting);
// Whether the name leads to anything, following links.
bool osFileExists(const std::string& file);
// The size of the file the name leads to; false when it cannot be told.
bool osFileSize(const std::string& file, uint64_t& size);
// True when the system says this account may not create files in the
// folder; false where it may, or where it cannot tell without trying
// (Windows: its access lists).
bool osRefusesCreatingIn(const std::string& folder);
// Whether both names lead to one file, by its identity (device and inode,
// volume and file index), links followed; false when either leads nowhere.
bool osSameFile(const std::string& a, const std::string& b);
// The file that the library's configuration lock keeps in the folder, or
// empty where the lock is no file (Windows: a named mutex).
std::string osLockFileIn(const std::string& folder);
// The folder a path names its file in ("." for a bare name).
std::string osFolderOf(const std::string& path);
// The names in a folder (none when it cannot be read).
std::vector<std::string> osNamesIn(const std::string& folder);

#endif
