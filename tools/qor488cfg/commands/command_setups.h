// Each command file's setup: adds its command, with its operands and
// options, to the registry.
#ifndef QOR488CFG_COMMANDS_COMMAND_SETUPS_H
#define QOR488CFG_COMMANDS_COMMAND_SETUPS_H

#include "cli/command_registry.h"

void setupList(CommandRegistry& registry);
void setupShowBoard(CommandRegistry& registry, CLI::App& show);
void setupShowDevice(CommandRegistry& registry, CLI::App& show);
void setupGetBoard(CommandRegistry& registry, CLI::App& get);
void setupGetDevice(CommandRegistry& registry, CLI::App& get);
void setupSetBoard(CommandRegistry& registry, CLI::App& set);
void setupSetDevice(CommandRegistry& registry, CLI::App& set);
void setupRemoveBoard(CommandRegistry& registry, CLI::App& remove);
void setupRestoreBoard(CommandRegistry& registry, CLI::App& restore);
void setupExport(CommandRegistry& registry);
void setupApply(CommandRegistry& registry);
void setupNew(CommandRegistry& registry);
void setupTemplateGet(CommandRegistry& registry, CLI::App& templates);
void setupTemplateSet(CommandRegistry& registry, CLI::App& templates);
void setupWatch(CommandRegistry& registry);
void setupUi(CommandRegistry& registry);
void setupVersion(CommandRegistry& registry);
void setupPath(CommandRegistry& registry);
void setupInit(CommandRegistry& registry);
void setupCheck(CommandRegistry& registry);

#endif
