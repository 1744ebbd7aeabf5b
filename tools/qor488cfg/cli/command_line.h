// The command line: commands, their operands and options, their help, and
// the completion candidates, all from one description of the commands.
#ifndef QOR488CFG_COMMAND_LINE_H
#define QOR488CFG_COMMAND_LINE_H

#include "commands/commands.h"

struct Command {
    int (*run)(Library&, const Options&) = nullptr;
    bool loadsLibrary = true;  // false: the command loads it itself, if at all
};

struct ParsedCommandLine {
    Command command;      // to run when exitCode is negative
    int exitCode = -1;    // help, completion or a wrong command line, already printed
    bool versionWanted = false;
};

ParsedCommandLine parseCommandLine(int argc, char** argv, Options& options);

#endif
