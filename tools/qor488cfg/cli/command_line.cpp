/*
 * Turns the program's arguments into either a command to run or an exit code whose output is
 * already printed. The parser is first filled with options and commands, then completion requests
 * are answered, and only then are the arguments parsed. After that the deepest subcommand reached
 * is looked up in the registry, which tells a runnable command from a group. Parsing adds to the
 * member parser and binds some options to local variables, so an object serves for one call of
 * parse.
 */
#include "cli/command_line.h"

#include "cli/command_set.h"
#include "cli/errors.h"
#include "cli/command_tree.h"
#include "cli/completion.h"
#include "cli/exit_codes.h"
#include "cli/suggest.h"
#include "core/output_writer.h"

#include <CLI/CLI.hpp>

namespace {

const char* const kDescription =
    "qor488cfg: the GPIB configuration (gpib.ini) as drivers read it, changed only through the\n"
    "configuration library, like any driver component.";

const char* const kNotes =
    "Keys are written as in gpib.ini (TMO=10sec, PAD=5, SAD=None, BoardType=0x1A); a value that\n"
    "would not read back as written is refused and nothing is committed. --json gives one JSON\n"
    "document (watch: one object per line), and errors as one JSON object on stderr.\n"
    "'qor488cfg help COMMAND' or 'qor488cfg COMMAND --help' shows a command's own help.\n";

// Climbs from the command to the root, putting each name in front: "board" becomes "set board".
// The root has no parent and is left out, so its path is empty, which callers test for.
std::string commandPath(const CLI::App* command) {
    std::string path;
    for (; command && command->get_parent(); command = command->get_parent())
        path = command->get_name() + (path.empty() ? "" : " " + path);
    return path;
}

std::vector<std::string> subcommandNames(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::App* sub : command.get_subcommands(isVisible)) names.push_back(sub->get_name());
    return names;
}

std::string namesOf(const CLI::App& command) {
    std::string names;
    for (const std::string& name : subcommandNames(command)) names += (names.empty() ? "" : ", ") + name;
    return names;
}

int missingCommand(const CLI::App& parent) {
    return usageError(commandPath(&parent) + " needs one of: " + namesOf(parent));
}

// Offers the nearest visible name if there is one, otherwise lists them all. At the root the path
// is empty and " for ..." is dropped.
int unknownCommand(const CLI::App& parent, const std::string& word) {
    std::string where = commandPath(&parent);
    std::string message = "unknown command " + word + (where.empty() ? "" : " for " + where);
    std::string nearest = nearestName(word, subcommandNames(parent));
    if (!nearest.empty()) return usageError(message + "; did you mean " + nearest + "?");
    return usageError(message + " (commands: " + namesOf(parent) + ")");
}

// The command a path of names leads to; null after reporting a wrong one.
const CLI::App* findCommand(const CLI::App& app, const std::vector<std::string>& path) {
    // An empty path leads to the root itself, which is how "help" without a topic shows the tool's
    // own help.
    const CLI::App* command = &app;
    for (const std::string& name : path) {
        const CLI::App* sub = visibleSubcommand(*command, name);
        if (!sub) {
            // The exit code is dropped here; the caller sees null and sets its own.
            unknownCommand(*command, name);
            return nullptr;
        }
        command = sub;
    }
    return command;
}

std::string helpOf(const CLI::App& command) {
    std::string name = command.get_parent() ? "qor488cfg " + commandPath(&command) : "qor488cfg";
    return command.get_formatter()->make_help(&command, name, CLI::AppFormatMode::Normal);
}

// Every command's help after the tool's own: the man page's text.
void printAllHelp(const CLI::App& app) {
    printLines(helpOf(app));
    // Used as a queue, so the commands come level by level: all those directly below the root
    // before any of their subcommands. The root's help is printed above, as the loop prints
    // children only.
    std::vector<const CLI::App*> pending = {&app};
    while (!pending.empty()) {
        const CLI::App* command = pending.front();
        pending.erase(pending.begin());
        for (const CLI::App* sub : command->get_subcommands(isVisible)) {
            // A heading line: the man page makes it the command's subsection.
            printLine("");
            printLine("qor488cfg " + commandPath(sub) + ":");
            printLines(helpOf(*sub));
            pending.push_back(sub);
        }
    }
}

}  // namespace

// registry_ keeps a reference to app_, so app_ has to stay declared before it in the class.
CommandLine::CommandLine() : app_(kDescription, "qor488cfg"), registry_(app_) {}

// On return, a negative exitCode means there is something left to do: run the command, or show the
// version when command is null.
ParsedCommandLine CommandLine::parse(int argc, char** argv) {
    CLI::App& app = app_;
    app.fallthrough();  // --json and --timeout after the command too
    // Unmatched words are collected instead of making the parser throw, so that the code at the
    // end can word the error and suggest a name.
    app.allow_extras();
    // One command a line: a second command name is a stray word.
    app.require_subcommand(0, 1);
    app.set_help_flag("-h,--help", "show this help");
    ParsedCommandLine parsed;
    app.add_flag("--version", parsed.versionWanted, "the tool's and the library's versions, and where the library is");
    describeCommands(registry_, global_);
    CLI::App* help = app.add_subcommand("help", "a command's help (help --all: every command's)")->group(kCommandGroup);
    std::vector<std::string> topic;
    bool allHelp = false;
    help->add_option("COMMAND", topic, "the command, e.g. set board")->type_name("");
    help->add_flag("--all", allHelp, "every command's help");
    // Set last: the commands would take it over as their own.
    app.footer(std::string(kNotes) + "\n" + exitCodeHelp());

    // The shell's completion asks with the words typed so far, which need
    // not make a whole command line yet.
    if (argc >= 2 && std::string(argv[1]) == "__complete") {
        // Drops the program name and "__complete"; the last word left is the one being completed.
        // The commands must be registered by now, since the candidates come from their tree.
        parsed.exitCode = printCompletions(app, std::vector<std::string>(argv + 2, argv + argc));
        return parsed;
    }
    // CallForHelp derives from ParseError in CLI11, so its handler has to come first, or --help
    // would be reported as a usage error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        const CLI::App* command = &app;
        while (!command->get_subcommands().empty()) command = command->get_subcommands().front();
        printLines(helpOf(*command));
        parsed.exitCode = kExitOk;
        return parsed;
    } catch (const CLI::ParseError& error) {
        // Has to precede usageError, so that this error is already written in the form asked for.
        reportErrorsAsJson(global_.json);
        parsed.exitCode = usageError(error.what());
        return parsed;
    }
    reportErrorsAsJson(global_.json);
    if (help->parsed()) {
        // The topic is resolved even with --all, so a wrong name fails there too.
        const CLI::App* command = findCommand(app, topic);
        if (!command) {
            parsed.exitCode = kExitUsage;
        } else {
            if (allHelp)
                printAllHelp(app);
            else
                printLines(helpOf(*command));
            parsed.exitCode = kExitOk;
        }
        return parsed;
    }
    const CLI::App* command = &app;
    while (!command->get_subcommands().empty()) command = command->get_subcommands().front();
    std::vector<std::string> stray = app.remaining();
    // Copied only here; the returns above leave parsed.global at its defaults.
    parsed.global = global_;
    // Null for a group and for the root alike, so isGroup is true when no command was given.
    Command* runs = registry_.find(command);
    bool isGroup = !runs;
    // --version counts only on its own. With a command or a stray word the checks below decide,
    // and versionWanted stays set in the result.
    if (parsed.versionWanted && command == &app && stray.empty()) return parsed;
    // Stray words are tested before a missing command: "set bord" stops at the group "set" with
    // "bord" left over, and is reported as an unknown command rather than as "set" needing one.
    if (!stray.empty() && isGroup)
        parsed.exitCode = unknownCommand(*command, stray.front());
    else if (!stray.empty())
        parsed.exitCode = usageError("unexpected argument " + stray.front() + " for " + commandPath(command));
    else if (command == &app)
        parsed.exitCode = usageError("no command given");
    else if (isGroup)
        parsed.exitCode = missingCommand(*command);
    else
        parsed.command = runs;
    return parsed;
}
