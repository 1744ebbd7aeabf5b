// The tool's commands as the parser knows them: each command file adds
// its command under a parent ("show", "set") and declares its own options
// on the parser's node, as CLI11's subcommands in files do.
#ifndef QOR488CFG_CLI_COMMAND_REGISTRY_H
#define QOR488CFG_CLI_COMMAND_REGISTRY_H

#include "cli/command.h"

#include <CLI/CLI.hpp>

#include <map>
#include <memory>

// The heading the commands are listed under in the help.
constexpr const char* kCommandGroup = "Commands";

class CommandRegistry {
public:
    explicit CommandRegistry(CLI::App& app) : app_(app) {}

    CLI::App& app() { return app_; }

    // A command that only heads others, such as "show".
    CLI::App& group(const char* name, const char* description);

    // A command that runs, below `parent`; its constructor takes its node
    // of the parser and declares its operands and options there.
    template <typename C>
    void add(CLI::App& parent, const char* name, const char* description) {
        CLI::App* node = parent.add_subcommand(name, description)->group(kCommandGroup);
        commands_[node] = std::make_unique<C>(*node);
    }

    // The command that runs for the node, or null for a group.
    Command* find(const CLI::App* node) const;

private:
    CLI::App& app_;
    std::map<const CLI::App*, std::unique_ptr<Command>> commands_;
};

#endif
