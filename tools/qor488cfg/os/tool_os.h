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
// Whether the account is in the group (as its primary group or a member);
// true where the system has no such groups.
bool osAccountInGroup(unsigned account, unsigned group);

// Creates `path` and its missing parents, or takes the folder that is
// there, never following a link at its name. With a group, the folder is
// given to that group with write access for it; a folder that another
// account owns is given to the account running this (when it may) or
// refused. Each change made to an existing folder is a line of `repairs`.
// What it creates is on the disk when it returns.
bool osSetUpConfigFolder(const std::string& path, const std::string& group, std::vector<std::string>& repairs,
                         std::string& error);

// Brings a file of the configuration folder set up for a group to what its
// members need (gpib.ini: the folder's group, writable by it, and run as
// root the folder's owner; the lock file: the folder's owner, writable by
// every account), never following a link. A lock file that is not the folder's own (a link, a file of several
// names, no regular file) is removed, for the library to make anew.
bool osSetUpConfigFile(const std::string& folder, const std::string& name, bool lockFile,
                       std::vector<std::string>& repairs, std::string& error);

// Gives every other regular file of the folder that belongs to an account
// outside the folder's group (a member removed from it: her templates,
// leftovers of her commits) back to the folder's owner, so that she keeps
// no write access; `skip` are names set up on their own. Only root may
// take a file back: anyone else is refused while such a file is there.
bool osTakeBackFilesOfOutsiders(const std::string& folder, const std::vector<std::string>& skip,
                                std::vector<std::string>& repairs, std::string& error);

// Puts the files named (those that are regular files) and the folder's
// own entries and modes on the disk; false with the reason when the
// system could not, since a crash could then undo what init reported done.
bool osSyncSetUp(const std::string& folder, const std::vector<std::string>& names, std::string& error);

// The configuration lock as this system keeps it, for messages: "the lock
// file PATH", or the name of the mutex.
std::string osLockDescription(const std::string& folder);
struct LockHolder {
    bool held = false;   // another process holds it now
    std::string holder;  // "process 1234 (name) of account root", ...; empty when the system does not say
};
LockHolder osConfigurationLockHolder(const std::string& folder);
// How an administrator finds the holder when the system does not say.
std::string osLockHolderHint(const std::string& folder);

// The lock file's name in the configuration folder, empty where the lock
// keeps no file.
std::string osLockFileName();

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
    unsigned owner = 0;
    std::string ownerName;
    unsigned links = 1;
};
PathFacts osPathFacts(const std::string& path);

// Opens `path` for reading only when it is a regular file, without
// following a final link and without blocking on a FIFO or device, as the
// library opens gpib.ini (it is the library's own open), and only when it
// holds no more than a load accepts. Null with a reason.
FILE* osOpenRegularFile(const std::string& path, std::string& error);

// Opens a file the user named for reading: "-" is standard input, and a
// FIFO, pipe or device is read as the stream it is, since naming it is the
// user's own choice (gpib.ini itself goes through osOpenRegularFile). A
// folder is refused. `stream` tells whether it is anything but a regular
// file.
FILE* osOpenUserInput(const std::string& path, bool& stream, std::string& error);

// Whether the stream is a terminal (a console on Windows), where a person
// reads what the tool writes.
bool osIsTerminal(FILE* stream);

// A sleep without a timer, for a thread that waits for others: osSleep-
// UntilWoken returns once osWake was called since it last returned (a wake
// before the sleep is kept). osWake is safe from any thread and from a
// signal handler. False, with the reason, when the system gives no means.
bool osPrepareWake(std::string& error);
void osWake();
void osSleepUntilWoken();

// A temporary file only this process can open, gone when it is closed.
FILE* osPrivateTemporary();

// The template file's problem for reading (get) or writing (set), or
// empty: the library gives one status for all of them.
std::string osTemplateFileProblem(const std::string& file, bool forWriting);
// Whether the name leads, following links, to a FIFO, pipe, socket or
// device: something read as a stream, without a size.
bool osNamesStream(const std::string& path);
// Whether the name leads to anything, following links.
bool osFileExists(const std::string& file);
// The size of the file the name leads to; false when it cannot be told.
bool osFileSize(const std::string& file, uint64_t& size);
// The folder a path names its file in ("." for a bare name).
std::string osFolderOf(const std::string& path);
// Why this account cannot commit gpib.ini at `file` in `folder` (no right
// to create the temporary there or to open the file for update), with who
// may, or empty when nothing stands in the way that the system tells.
std::string osCommitRefusal(const std::string& folder, const std::string& file);

// Whether something is mounted at the name (a file bind-mounted over
// gpib.ini): no commit can replace it.
bool osIsMountPoint(const std::string& path);

// The names in a folder (none when it cannot be read).
std::vector<std::string> osNamesIn(const std::string& folder);

#endif
