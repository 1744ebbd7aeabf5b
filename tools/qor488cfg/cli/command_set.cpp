#include "cli/command_set.h"

namespace {

// Names an option's values as its type name says ("--check NEWEST
// OLDEST"), where the stock formatter would add "x 2".
class HelpFormatter : public CLI::Formatter {
public:
    std::string make_option_opts(const CLI::Option* option) const override {
        if (option->get_expected_min() > 1) return " " + option->get_type_name();
        return CLI::Formatter::make_option_opts(option);
    }
};

// Numbers are decimal and in range, checked on the text: the converter
// would read 010 as octal 8 and 0x10 as 16, another board than the one
// written, and name only the type when a value is too large for it.
CLI::Validator decimalIn(unsigned long long low, unsigned long long high) {
    return CLI::Validator(
        [low, high](std::string& text) -> std::string {
            std::string range = std::to_string(low) + " to " + std::to_string(high);
            if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
                return "\"" + text + "\" is not a decimal number (" + range + ")";
            text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
            if (text.size() > 19 || std::stoull(text) < low || std::stoull(text) > high)
                return text + " is out of range (" + range + ")";
            return "";
        },
        "");
}

class Builder {
public:
    Builder(CLI::App& app, Options& options, std::map<const CLI::App*, Command>& commands)
        : app_(app), options_(options), commands_(commands) {}

    void build() {
        app_.formatter(std::make_shared<HelpFormatter>());
        app_.get_formatter()->column_width(32);
        app_.get_formatter()->label("REQUIRED", "");
        app_.get_formatter()->label("SUBCOMMAND", "COMMAND");
        app_.add_flag("--json", options_.json, "print JSON for scripts (errors too, on stderr)");
        app_.add_option("--timeout", options_.timeoutMs, "wait at most MS milliseconds for the configuration lock")
            ->type_name("MS")
            ->transform(decimalIn(0, UINT32_MAX))
            ->capture_default_str();

        CLI::App* list = leaf(app_, "list", "configured boards", {listBoards});
        list->add_flag("--all", options_.all, "every slot 0-99 with its state");

        CLI::App* show = group("show", "one section, key by key");
        CLI::App* showBoardCommand =
            leaf(*show, "board", "one board: [GPIBn], or [BACKUPGPIBn] with --backup", {showBoard});
        boardOperand(*showBoardCommand);
        showBoardCommand->add_flag("--backup", options_.backup, "the backup section [BACKUPGPIBn]");
        deviceOperand(*leaf(*show, "device", "one device template [DEVn], by number or DeviceName", {showDevice}));

        CLI::App* get = group("get", "one key's value alone, for shell scripts");
        CLI::App* getBoard = leaf(*get, "board", "a key of [GPIBn], or of [BACKUPGPIBn] with --backup", {getBoardKey});
        boardOperand(*getBoard);
        keyOperand(*getBoard);
        getBoard->add_flag("--backup", options_.backup, "read [BACKUPGPIBn]");
        CLI::App* getDevice =
            leaf(*get, "device", "a key of a device template, by number or DeviceName", {getDeviceKey});
        deviceOperand(*getDevice);
        keyOperand(*getDevice);

        CLI::App* set = group("set", "change keys of a section and commit");
        CLI::App* setBoardCommand = leaf(*set, "board", "change [GPIBn] (and with --both [BACKUPGPIBn])", {setBoard});
        boardOperand(*setBoardCommand);
        editsOperand(*setBoardCommand);
        setBoardCommand->add_flag("--both", options_.both, "write the backup section too");
        dryRunFlag(*setBoardCommand);
        CLI::App* setDeviceCommand = leaf(*set, "device", "change a device template [DEVn]", {setDevice});
        setDeviceCommand->add_option("N", options_.device, "device number (0-32)")
            ->type_name("")
            ->required()
            ->transform(decimalIn(0, 32));
        editsOperand(*setDeviceCommand);
        dryRunFlag(*setDeviceCommand);

        CLI::App* remove = group("remove", "reset a section to no board");
        CLI::App* removeBoardCommand =
            leaf(*remove, "board", "reset [GPIBn] and [BACKUPGPIBn] to no board", {removeBoard});
        boardOperand(*removeBoardCommand);
        dryRunFlag(*removeBoardCommand);

        CLI::App* restore = group("restore", "put a backup back");
        CLI::App* restoreBoardCommand =
            leaf(*restore, "board", "copy the record [BACKUPGPIBn] holds back into [GPIBn]", {restoreBoard});
        boardOperand(*restoreBoardCommand);
        dryRunFlag(*restoreBoardCommand);

        CLI::App* exportCommand =
            leaf(app_, "export", "the configuration as one JSON document for apply (default: boards and devices)",
                 {exportConfiguration});
        exportCommand->add_flag("--boards", options_.boards, "every configured board, working and backup record");
        exportCommand->add_flag("--devices", options_.devices, "every device template");
        CLI::App* apply = leaf(app_, "apply", "make the configuration what an exported FILE says, in one commit",
                               {applyConfiguration});
        apply->add_option("FILE", options_.file, "a document of export")->type_name("")->required();
        apply->add_flag("--check", options_.applyCheck, "only report what would change: exit 6 if anything would");
        dryRunFlag(*apply);

        leaf(app_, "new", "the free board a new one would take", {proposeNewBoard});

        CLI::App* templates = group("template", "board templates in a file of your choice");
        CLI::App* templateGet = leaf(*templates, "get", "one board template", {getTemplate});
        templateOperands(*templateGet);
        CLI::App* templateSet = leaf(*templates, "set", "write a board template (the file is created)", {setTemplate});
        templateOperands(*templateSet);
        editsOperand(*templateSet);

        CLI::App* watch = leaf(app_, "watch", "a line per board change until Ctrl+C", {watchChanges});
        watch->add_option("--count", options_.count, "end after N changes")
            ->type_name("N")
            ->transform(decimalIn(1, 1000000000));

        CLI::App* version = leaf(app_, "version", "the library's version, or whether it serves a range", {showVersion});
        version
            ->add_option("--check", options_.versionRange,
                         "whether the library serves NEWEST back to OLDEST (25.5.0f98, 25.5.0 or 25.5)")
            ->type_name("NEWEST OLDEST")
            ->expected(2);

        leaf(app_, "path", "where gpib.ini is", {showPath, false});
        CLI::App* init =
            leaf(app_, "init", "create the configuration folder and the default gpib.ini", {initFolder, false});
        init->add_option("--group", options_.group, "give the folder to this group, group-writable")->type_name("NAME");
        CLI::App* check =
            leaf(app_, "check", "find what the library would read differently than it looks", {checkFile, false});
        check->add_option("FILE", options_.file, "the file to check (default: gpib.ini)")->type_name("");
    }

private:
    CLI::App* group(const char* name, const char* description) {
        CLI::App* command = app_.add_subcommand(name, description)->group(kCommandGroup);
        // A misspelt command below it reaches the top as a stray word
        // and gets its "did you mean".
        command->allow_extras();
        command->require_subcommand(0, 1);
        return command;
    }

    CLI::App* leaf(CLI::App& parent, const char* name, const char* description, Command command) {
        CLI::App* app = parent.add_subcommand(name, description)->group(kCommandGroup);
        commands_[app] = command;
        return app;
    }

    void boardOperand(CLI::App& command) {
        command.add_option("N", options_.board, "board number (0-99)")
            ->type_name("")
            ->required()
            ->transform(decimalIn(0, 99));
    }

    void deviceOperand(CLI::App& command) {
        CLI::Validator deviceNumber(
            [](std::string& text) -> std::string {
                bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
                if (digits && (text.size() > 2 || std::stoi(text) > 32))
                    return "device number " + text + " is not in 0 to 32";
                return "";
            },
            "");
        command.add_option("DEVICE", options_.device, "device number (0-32) or DeviceName")
            ->type_name("")
            ->required()
            ->check(deviceNumber);
    }

    void dryRunFlag(CLI::App& command) {
        command.add_flag("--dry-run", options_.dryRun, "print the change as a unified diff of gpib.ini; write nothing");
    }

    void keyOperand(CLI::App& command) {
        command.add_option("KEY", options_.key, "the key, as in gpib.ini")->type_name("")->required();
    }

    void editsOperand(CLI::App& command) {
        command.add_option("KEY=VALUE", options_.edits, "keys to change, as in gpib.ini")->type_name("")->required();
    }

    void templateOperands(CLI::App& command) {
        command.add_option("SECTION", options_.section, "the section's name in the file")->type_name("")->required();
        command.add_option("FILE", options_.file, "the template file")->type_name("")->required();
    }

    CLI::App& app_;
    Options& options_;
    std::map<const CLI::App*, Command>& commands_;
};

}  // namespace

void describeCommands(CLI::App& app, Options& options, std::map<const CLI::App*, Command>& commands) {
    Builder(app, options, commands).build();
}
