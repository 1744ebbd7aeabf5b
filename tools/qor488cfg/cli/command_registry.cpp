#include "cli/command_registry.h"

CLI::App& CommandRegistry::group(const char* name, const char* description) {
    CLI::App* command = app_.add_subcommand(name, description)->group(kCommandGroup);
    // A misspelt command below it reaches the top as a stray word
    // and gets its "did you mean".
    command->allow_extras();
    command->require_subcommand(0, 1);
    return *command;
}

Command* CommandRegistry::find(const CLI::App* node) const {
    auto found = commands_.find(node);
    return found == commands_.end() ? nullptr : found->second.get();
}
