// The tool's commands. Each returns the process's exit code.
#ifndef QOR488CFG_COMMANDS_H
#define QOR488CFG_COMMANDS_H

#include "cli/errors.h"
#include "core/library.h"

#include <cstdint>
#include <string>
#include <vector>

// What the command line said, checked for form and range by the parser.
struct Options {
    bool json = false;
    uint32_t timeoutMs = 5000;
    bool all = false;     // list
    bool backup = false;  // show / get board
    bool both = false;    // set board
    bool dryRun = false;  // set, remove, restore, apply: print the change as a diff, write nothing
    long board = 0;
    std::string device;       // N or DeviceName (set device: N)
    std::string key;          // get
    std::vector<std::string> edits;  // KEY=VALUE...
    std::string section;      // template
    std::string file;         // template, check, apply
    std::string group;        // init
    long count = 0;           // watch
    std::vector<std::string> versionRange;  // version --check NEWEST OLDEST
    bool boards = false;      // export: the boards (with --devices: both; neither: both)
    bool devices = false;     // export: the device templates
    bool applyCheck = false;  // apply --check: report what would change, exit 6 if anything would
};

// Commits what the command changed under the lock; the exit code.
int commitOrReport(Library& library);

// "configured", "empty" (BoardType 0xFF) or "absent" (missing or
// incomplete: the record then holds the defaults); status is set only for
// other failures.
std::string loadState(Library& library, uint8_t board, int32_t selector, tBoardConfig& record, int32_t& status);

int listBoards(Library& library, const Options& options);
int showBoard(Library& library, const Options& options);
int getBoardKey(Library& library, const Options& options);
int setBoard(Library& library, const Options& options);
int removeBoard(Library& library, const Options& options);
int proposeNewBoard(Library& library, const Options& options);
int showDevice(Library& library, const Options& options);
int getDeviceKey(Library& library, const Options& options);
int setDevice(Library& library, const Options& options);
int getTemplate(Library& library, const Options& options);
int setTemplate(Library& library, const Options& options);
int watchChanges(Library& library, const Options& options);
int showVersion(Library& library, const Options& options);
int restoreBoard(Library& library, const Options& options);
int exportConfiguration(Library& library, const Options& options);
int applyConfiguration(Library& library, const Options& options);

// These work on the file or the folder and load the library themselves
// if at all.
int checkFile(Library& library, const Options& options);
int showPath(Library& library, const Options& options);
int initFolder(Library& library, const Options& options);

#endif
