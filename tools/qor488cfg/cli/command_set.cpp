/*
 * Fills the parser with the global options and the whole command tree. The formatter is installed
 * on the root before any command is added, because CLI11 subcommands take over their parent's
 * formatter when they are created. Each setup then adds its command to the root or to the group it
 * is handed.
 */
#include "cli/command_set.h"

#include "cli/operands.h"
#include "commands/command_setups.h"

namespace {

// Names an option's values as its type name says ("--check NEWEST
// OLDEST"), where the stock formatter would add "x 2".
class HelpFormatter : public CLI::Formatter {
public:
    // An option that needs two or more values shows only its type name after a space; the others
    // keep the stock text.
    std::string make_option_opts(const CLI::Option* option) const override {
        if (option->get_expected_min() > 1) return " " + option->get_type_name();
        return CLI::Formatter::make_option_opts(option);
    }
};

}  // namespace

void describeCommands(CommandRegistry& registry, GlobalOptions& global) {
    CLI::App& app = registry.app();
    app.formatter(std::make_shared<HelpFormatter>());
    app.get_formatter()->column_width(32);
    app.get_formatter()->label("REQUIRED", "");
    app.get_formatter()->label("SUBCOMMAND", "COMMAND");
    // The parser writes through these references while parsing, so global must outlive it.
    app.add_flag("--json", global.json, "print JSON for scripts (errors too, on stderr)");
    // The accepted range is that of the 32-bit field, and the help shows the field's initial
    // value, 5000, as the default.
    app.add_option("--timeout", global.timeoutMs, "wait at most MS milliseconds for the configuration lock")
        ->type_name("MS")
        ->transform(decimalIn(0, UINT32_MAX))
        ->capture_default_str();

    setupList(registry);
    CLI::App& show = registry.group("show", "one section, key by key");
    setupShowBoard(registry, show);
    setupShowDevice(registry, show);
    CLI::App& get = registry.group("get", "one key's value alone, for shell scripts");
    setupGetBoard(registry, get);
    setupGetDevice(registry, get);
    CLI::App& set = registry.group("set", "change keys of a section and commit");
    setupSetBoard(registry, set);
    setupSetDevice(registry, set);
    setupRemoveBoard(registry, registry.group("remove", "reset a section to no board"));
    setupRestoreBoard(registry, registry.group("restore", "put a backup back"));
    setupExport(registry);
    setupApply(registry);
    setupNew(registry);
    CLI::App& templates = registry.group("template", "board templates in a file of your choice");
    setupTemplateGet(registry, templates);
    setupTemplateSet(registry, templates);
    setupWatch(registry);
    setupUi(registry);
    setupVersion(registry);
    setupPath(registry);
    setupInit(registry);
    setupCheck(registry);
}
