// Runs a command with what it declared it needs.
#ifndef QOR488CFG_CLI_COMMAND_RUNNER_H
#define QOR488CFG_CLI_COMMAND_RUNNER_H

#include "cli/command.h"

// The command's exit code, or the code of what it needed and did not get
// (reported).
int runCommand(Command& command, const GlobalOptions& global, Library& library);

#endif
