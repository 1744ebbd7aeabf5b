// The tool's commands as the parser knows them: each command with its
// operands and options, their checks and their help, bound to Options.
#ifndef QOR488CFG_COMMAND_SET_H
#define QOR488CFG_COMMAND_SET_H

#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <map>

// The heading the commands are listed under in the help.
constexpr const char* kCommandGroup = "Commands";

// Adds every command to `app` (the global options included); `commands`
// gets the function of each command that runs.
void describeCommands(CLI::App& app, Options& options, std::map<const CLI::App*, Command>& commands);

#endif
