// The tool's commands in the order the help lists them: git's table of
// builtins, each entry a command file's setup.
#ifndef QOR488CFG_CLI_COMMAND_SET_H
#define QOR488CFG_CLI_COMMAND_SET_H

#include "cli/command_registry.h"

// Adds the global options and every command.
void describeCommands(CommandRegistry& registry, GlobalOptions& global);

#endif
