// The command line: commands, their operands and options, their help, and
// the completion candidates, all from one description of the commands.
#ifndef QOR488CFG_CLI_COMMAND_LINE_H
#define QOR488CFG_CLI_COMMAND_LINE_H

#include "cli/command_registry.h"

struct ParsedCommandLine {
    Command* command = nullptr;  // to run when exitCode is negative
    int exitCode = -1;           // help, completion or a wrong command line, already printed
    bool versionWanted = false;
    GlobalOptions global;
};

// The parser and the commands it fills in, alive while a command runs.
class CommandLine {
public:
    CommandLine();
    ParsedCommandLine parse(int argc, char** argv);

private:
    CLI::App app_;
    CommandRegistry registry_;
    GlobalOptions global_;
};

#endif
