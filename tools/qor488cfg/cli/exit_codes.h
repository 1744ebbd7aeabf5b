// The tool's exit codes and what each means: one table, shown by the help
// (and so by the man page) and kept equal to the tool guide's (docs/tool.md) by a test.
#ifndef QOR488CFG_EXIT_CODES_H
#define QOR488CFG_EXIT_CODES_H

enum ExitCode {
    kExitOk = 0,
    kExitFindings = 1,      // check found problems
    kExitUsage = 2,         // wrong command line
    kExitNoLibrary = 3,     // the library could not be loaded or could not start
    kExitLibraryError = 4,  // the library reported an error
    kExitBadValue = 5,      // an edit was refused; nothing was written
    kExitWouldChange = 6,   // apply --check: applying would change the configuration
    kExitNoFile = 7,        // a file or folder named on the command line is not usable
    kExitInterrupted = 130,  // watch ended by Ctrl+C: 128 + SIGINT, as the shell reports it
};

struct ExitCodeRow {
    ExitCode code;
    const char* word;     // the "error" member of a JSON error
    const char* meaning;  // for the help and the tool guide
};

extern const ExitCodeRow kExitCodeTable[];
extern const unsigned kExitCodeCount;

// The table as the help prints it, a line per code.
const char* exitCodeHelp();

#endif
