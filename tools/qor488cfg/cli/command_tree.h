// Walking the parser's tree of commands; hidden ones (no group) are left
// out of help, suggestions and completion.
#ifndef QOR488CFG_COMMAND_TREE_H
#define QOR488CFG_COMMAND_TREE_H

#include <CLI/CLI.hpp>

#include <string>

inline bool isVisible(const CLI::App* command) { return !command->get_group().empty(); }

// The visible command below `parent` called `name`, or null.
inline const CLI::App* visibleSubcommand(const CLI::App& parent, const std::string& name) {
    for (const CLI::App* sub : parent.get_subcommands(isVisible))
        if (sub->check_name(name)) return sub;
    return nullptr;
}

#endif
