// The tool's commands. Each returns the process's exit code.
#ifndef QOR488CFG_COMMANDS_H
#define QOR488CFG_COMMANDS_H

#include "library.h"

#include <cstdint>
#include <string>
#include <vector>

enum ExitCode {
    kExitOk = 0,
    kExitFindings = 1,      // check found problems
    kExitUsage = 2,         // wrong command line
    kExitNoLibrary = 3,     // the library could not be loaded
    kExitLibraryError = 4,  // the library reported an error
    kExitBadValue = 5,      // an edit was refused; nothing was written
    kExitWouldChange = 6,   // apply --check: applying would change the configuration
};

struct Options {
    std::vector<std::string> words;  // the command and its operands
    bool json = false;
    bool all = false;
    bool backup = false;
    bool both = false;
    uint32_t timeoutMs = 5000;
    std::string group;
    long count = 0;
    std::string newest, oldest;  // version --check
    bool dryRun = false;         // set, remove, restore, apply: print the change as a diff, write nothing
    bool boards = false;         // export: the boards (with --devices: both; neither: both)
    bool devices = false;        // export: the device templates
    bool applyCheck = false;     // apply --check: report what would change, exit 6 if anything would
};

// Prints "qor488cfg: WHAT: TEXT (status N)" and gives kExitLibraryError.
int reportStatus(const std::string& what, int32_t status);
int usageError(const std::string& message);
// Commits what the command changed under the lock; the exit code.
int commitOrReport(Library& library);
// Reports a refused KEY=VALUE edit and gives kExitBadValue.
int refuseEdit(const std::string& error);
// A board (0-99) or device number operand; false after reporting it.
bool numberOperand(const std::string& text, long low, long high, const char* what, long& number);

// "configured", "empty" (BoardType 0xFF) or "absent" (missing or
// incomplete: the record then holds the defaults); status is set only for
// other failures.
std::string loadState(Library& library, uint8_t board, int32_t selector, tBoardConfig& record, int32_t& status);

int listBoards(Library& library, const Options& options);
int showBoard(Library& library, const Options& options);
int setBoard(Library& library, const Options& options);
int removeBoard(Library& library, const Options& options);
int proposeNewBoard(Library& library, const Options& options);
int showDevice(Library& library, const Options& options);
int setDevice(Library& library, const Options& options);
int boardTemplate(Library& library, const Options& options);
int watchChanges(Library& library, const Options& options);
int showVersion(Library& library, const Options& options);
int restoreBoard(Library& library, const Options& options);
int exportConfiguration(Library& library, const Options& options);
int applyConfiguration(Library& library, const Options& options);

// These work on the file or the folder, not through the library.
int checkFile(const Options& options);
int showPath(const Options& options);
int initFolder(Library& library, const Options& options);

#endif
