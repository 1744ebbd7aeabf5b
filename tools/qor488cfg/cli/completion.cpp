#include "cli/completion.h"

#include "cli/command_tree.h"
#include "cli/exit_codes.h"
#include "core/board_state.h"
#include "core/output_writer.h"
#include "core/record_keys.h"
#include "records/section_names.h"

#include <algorithm>

namespace {

// The station's boards and templates are asked for briefly: a held lock
// leaves the plain numbers.
constexpr uint32_t kCompletionLockMs = 300;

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

// "KEY=" followed by each value text the key takes, as the file writes it.
std::vector<std::string> keyValues(const SectionKeys& keys, const std::string& key) {
    std::vector<std::string> values;
    const FieldKey* field = findField(keys, key);
    if (!field || field->width != 1) return values;
    for (uint32_t value = 0; value <= 0xFF; ++value) {
        if (!fieldTakesValue(*field, value)) continue;
        char text[kTextFormSize];
        writeTextForm(field->form, value, text);
        values.push_back(key + "=" + text);
    }
    return values;
}

// The configured boards, or the device templates' numbers and names, of
// this station first; then every number the operand takes.
std::vector<std::string> stationNumbers(bool boards) {
    std::vector<std::string> candidates;
    Library library;
    std::string error;
    if (library.open(error)) {
        ConfigurationLock lock(library, kCompletionLockMs);
        for (int n = boards ? 0 : 1; lock.held() && n <= (boards ? kLastBoard : kLastDeviceTemplate); ++n) {
            int32_t status = 0;
            if (boards) {
                tBoardConfig record;
                if (loadBoardState(library, static_cast<uint8_t>(n), QOR488CONFIG_SELECT_WORKING, record, status) ==
                    BoardState::Configured)
                    candidates.push_back(std::to_string(n));
                continue;
            }
            tDeviceConfig record;
            library.deviceById(static_cast<uint8_t>(n), &record, &status);
            if (status != 0) continue;
            candidates.push_back(std::to_string(n));
            // A name that begins with a dash would reach the tool as an option.
            if (record.deviceName[0] && record.deviceName[0] != '-') candidates.push_back(record.deviceName);
        }
    }
    for (int n = boards ? 0 : 1; n <= (boards ? kLastBoard : kLastDeviceTemplate); ++n)
        candidates.push_back(std::to_string(n));
    return candidates;
}

// What may stand at a command's operand: numbers, keys and values, or
// nothing known (a file, a section name: left to the shell).
std::vector<std::string> operandCandidates(const CLI::App* command, const std::string& operand,
                                           const std::string& current) {
    bool board = command->get_name() == "board" || command->get_parent()->get_name() == "template";
    const SectionKeys keys = board ? boardSectionKeys() : deviceSectionKeys();
    if (operand == "N" || operand == "DEVICE") return stationNumbers(operand == "N" && board);
    if (operand == "KEY") return keyNames(keys, "");
    if (operand == "KEY=VALUE") {
        size_t equals = current.find('=');
        return equals == std::string::npos ? keyNames(keys, "=") : keyValues(keys, current.substr(0, equals));
    }
    return {};
}

bool takesFile(const std::string& operand) { return operand == "FILE"; }

// Whether the shell takes the word as it stands, unquoted: a device
// template's name comes from gpib.ini, which a member of the group writes,
// and the shell puts a candidate on the command line as it is. A word that
// would be expanded, split or globbed is left out; its template's number
// is offered all the same.
bool plainWord(const std::string& word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               std::string("_-.,:@%+/=").find(c) != std::string::npos;
    });
}

}  // namespace

int printCompletions(const CLI::App& app, const std::vector<std::string>& all) {
    const std::string current = all.empty() ? "" : all.back();
    const CLI::App* command = &app;
    size_t operands = 0;
    bool valueNext = false;
    for (size_t i = 0; i + 1 < all.size(); ++i) {
        const std::string& word = all[i];
        if (valueNext) {
            valueNext = false;
            continue;
        }
        if (word.size() > 1 && word[0] == '-') {
            const CLI::Option* option = findOption(command, word);
            valueNext = option && option->get_items_expected_max() > 0 && word.find('=') == std::string::npos;
            continue;
        }
        // After "help", the words name a command: complete them as such.
        if (command->get_name() == "help" && command->get_parent() == &app) command = &app;
        if (const CLI::App* sub = visibleSubcommand(*command, word)) {
            command = sub;
            operands = 0;
        } else {
            ++operands;
        }
    }
    if (valueNext) return kExitOk;  // an option's value: nothing to offer
    if (command->get_name() == "help" && command->get_parent() == &app) command = &app;
    std::vector<std::string> candidates;
    for (const CLI::App* sub : command->get_subcommands(isVisible)) candidates.push_back(sub->get_name());
    std::vector<const CLI::Option*> positionals =
        command->get_options([](const CLI::Option* option) { return option->get_positional(); });
    bool file = false;
    if (!positionals.empty() && command != &app) {
        const CLI::Option* operand = positionals[std::min(operands, positionals.size() - 1)];
        if (operands < positionals.size() || operand->get_items_expected_max() > 1) {
            file = takesFile(operand->get_name());
            for (const std::string& candidate : operandCandidates(command, operand->get_name(), current))
                candidates.push_back(candidate);
        }
    }
    // A file operand is the shell's to complete: options only once a dash
    // is typed.
    if (!file || (!current.empty() && current[0] == '-'))
        for (const CLI::App* scope = command; scope; scope = scope->get_parent())
            for (const CLI::Option* option :
                 scope->get_options([](const CLI::Option* o) { return !o->get_positional(); }))
                for (const std::string& name : option->get_lnames()) candidates.push_back("--" + name);
    std::vector<std::string> printed;
    for (const std::string& candidate : candidates)
        if (plainWord(candidate) && std::find(printed.begin(), printed.end(), candidate) == printed.end()) {
            printed.push_back(candidate);
            printValue(candidate);
        }
    return kExitOk;
}
