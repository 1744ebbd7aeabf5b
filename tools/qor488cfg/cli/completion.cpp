#include "cli/completion.h"

#include "cli/command_tree.h"
#include "cli/exit_codes.h"
#include "core/record_keys.h"

#include <algorithm>
#include <cstdio>

namespace {

// The option of this command or of one it falls through to, or null.
const CLI::Option* findOption(const CLI::App* command, const std::string& word) {
    std::string name = word.substr(0, word.find('='));
    for (; command; command = command->get_parent())
        if (const CLI::Option* option = command->get_option_no_throw(name)) return option;
    return nullptr;
}

std::vector<std::string> keyNames(const SectionKeys& keys, const char* suffix) {
    std::vector<std::string> names;
    for (size_t i = 0; i < keys.fieldCount; ++i) names.push_back(std::string(keys.fields[i]->key) + suffix);
    for (size_t i = 0; i < keys.textCount; ++i) names.push_back(std::string(keys.texts[i].key) + suffix);
    return names;
}

// What may stand at a command's operand: numbers, keys or nothing known
// (a file or a name, left to the shell).
std::vector<std::string> operandCandidates(const CLI::App* command, const std::string& operand) {
    std::vector<std::string> candidates;
    bool board = command->get_name() == "board" || command->get_parent()->get_name() == "template";
    if (operand == "N" || operand == "DEVICE") {
        int high = board ? 99 : 32;
        for (int n = 0; n <= high; ++n) candidates.push_back(std::to_string(n));
    } else if (operand == "KEY" || operand == "KEY=VALUE") {
        candidates = keyNames(board ? boardSectionKeys() : deviceSectionKeys(), operand == "KEY" ? "" : "=");
    }
    return candidates;
}

}  // namespace

int printCompletions(const CLI::App& app, const std::vector<std::string>& words) {
    const CLI::App* command = &app;
    size_t operands = 0;
    bool valueNext = false;
    for (const std::string& word : words) {
        if (valueNext) {
            valueNext = false;
            continue;
        }
        if (word.size() > 1 && word[0] == '-') {
            const CLI::Option* option = findOption(command, word);
            valueNext = option && option->get_type_size() != 0 && word.find('=') == std::string::npos;
            continue;
        }
        if (const CLI::App* sub = visibleSubcommand(*command, word)) {
            command = sub;
            operands = 0;
        } else {
            ++operands;
        }
    }
    if (valueNext) return kExitOk;  // an option's value: nothing to offer
    std::vector<std::string> candidates;
    for (const CLI::App* sub : command->get_subcommands(isVisible)) candidates.push_back(sub->get_name());
    std::vector<const CLI::Option*> positionals =
        command->get_options([](const CLI::Option* option) { return option->get_positional(); });
    if (!positionals.empty() && command != &app) {
        const CLI::Option* operand = positionals[std::min(operands, positionals.size() - 1)];
        if (operands < positionals.size() || operand->get_items_expected_max() > 1)
            for (const std::string& candidate : operandCandidates(command, operand->get_name()))
                candidates.push_back(candidate);
    }
    for (const CLI::App* scope = command; scope; scope = scope->get_parent())
        for (const CLI::Option* option : scope->get_options([](const CLI::Option* o) { return !o->get_positional(); }))
            for (const std::string& name : option->get_lnames()) candidates.push_back("--" + name);
    std::vector<std::string> printed;
    for (const std::string& candidate : candidates)
        if (std::find(printed.begin(), printed.end(), candidate) == printed.end()) {
            printed.push_back(candidate);
            std::printf("%s\n", candidate.c_str());
        }
    return kExitOk;
}
