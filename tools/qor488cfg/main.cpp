// qor488cfg: the administrator's and driver engineer's view of gpib.ini,
// through the configuration library's exports like any driver component.
#include "commands.h"
#include "status_text.h"

#include "store/gpib_ini_location.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

namespace {

const char* const kUsage =
    "usage: qor488cfg [--json] [--timeout MS] COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  list [--all]                          configured boards (--all: every slot 0-99)\n"
    "  show board N [--backup]               one board section ([GPIBn] or [BACKUPGPIBn])\n"
    "  show device N|NAME                    one device template ([DEVn])\n"
    "  set board N KEY=VALUE... [--both]     change a board (--both: and its backup) and commit\n"
    "  set device N KEY=VALUE...             change a device template and commit\n"
    "  remove board N                        reset [GPIBn] and [BACKUPGPIBn] to no board\n"
    "  restore board N                       copy [BACKUPGPIBn] back into [GPIBn]\n"
    "  export [--boards] [--devices]         the configuration as one JSON document for apply\n"
    "  apply FILE [--check]                  make the configuration what an exported FILE says\n"
    "  new                                   the free board a new one would take\n"
    "  template get SECTION FILE             a board template from a file of your choice\n"
    "  template set SECTION FILE KEY=VALUE...\n"
    "  watch [--count N]                     a line per board change until Ctrl+C\n"
    "  version [--check NEWEST OLDEST]       the library's version, or whether it serves a range\n"
    "  path                                  where gpib.ini is\n"
    "  init [--group NAME]                   create the configuration folder and the default gpib.ini\n"
    "  check [FILE]                          find what the library would read differently than it looks\n"
    "\n"
    "Keys are written as in gpib.ini (TMO=10sec, PAD=5, SAD=None, BoardType=0x1A); a value\n"
    "that would not read as written is refused and nothing is committed.\n"
    "--dry-run (set, remove, restore, apply) prints the change as a diff of gpib.ini and writes nothing.\n"
    "--json gives one JSON document (watch: one object per line) for scripts.\n"
    "--timeout MS bounds the wait for the configuration lock (default 5000).\n"
    "\n"
    "Exit codes: 0 done, 1 check found problems, 2 wrong command line, 3 library not loadable,\n"
    "4 the library reported an error, 5 a value was refused (nothing written),\n"
    "6 apply --check: applying would change the configuration.\n";

bool takeValue(int argc, char** argv, int& i, std::string& value) {
    if (i + 1 >= argc) return false;
    value = argv[++i];
    return true;
}

bool parseNumber(const std::string& text, long& number) {
    char* end = nullptr;
    number = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == 0;
}

// false after reporting a wrong option.
bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i], value;
        long number = 0;
        if (a == "--json") {
            options.json = true;
        } else if (a == "--all") {
            options.all = true;
        } else if (a == "--backup") {
            options.backup = true;
        } else if (a == "--both") {
            options.both = true;
        } else if (a == "--dry-run") {
            options.dryRun = true;
        } else if (a == "--boards") {
            options.boards = true;
        } else if (a == "--devices") {
            options.devices = true;
        } else if (a == "--check" && !options.words.empty() && options.words[0] == "apply") {
            options.applyCheck = true;
        } else if (a == "--timeout" && takeValue(argc, argv, i, value) && parseNumber(value, number) && number >= 0) {
            options.timeoutMs = static_cast<uint32_t>(number);
        } else if (a == "--count" && takeValue(argc, argv, i, value) && parseNumber(value, number) && number > 0) {
            options.count = number;
        } else if (a == "--group" && takeValue(argc, argv, i, options.group)) {
        } else if (a == "--check" && takeValue(argc, argv, i, options.newest) && takeValue(argc, argv, i, options.oldest)) {
        } else if (a.rfind("--", 0) == 0) {
            usageError("unknown or incomplete option " + a);
            return false;
        } else {
            options.words.push_back(a);
        }
    }
    return true;
}

using LibraryCommand = int (*)(Library&, const Options&);

LibraryCommand libraryCommand(const std::vector<std::string>& w) {
    static const std::map<std::string, LibraryCommand> single = {
        {"list", listBoards}, {"new", proposeNewBoard}, {"template", boardTemplate},
        {"watch", watchChanges}, {"version", showVersion},
        {"export", exportConfiguration}, {"apply", applyConfiguration}};
    static const std::map<std::string, LibraryCommand> withObject = {
        {"show board", showBoard},  {"show device", showDevice}, {"set board", setBoard},
        {"set device", setDevice}, {"remove board", removeBoard},
        {"restore board", restoreBoard}};
    auto found = single.find(w[0]);
    if (found != single.end()) return found->second;
    if (w.size() < 2) return nullptr;
    auto pair = withObject.find(w[0] + " " + w[1]);
    return pair == withObject.end() ? nullptr : pair->second;
}

}  // namespace

int reportStatus(const std::string& what, int32_t status) {
    std::fprintf(stderr, "qor488cfg: %s: %s (status %d)\n", what.c_str(), statusText(status), status);
    return kExitLibraryError;
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "qor488cfg: %s\n(qor488cfg --help lists the commands)\n", message.c_str());
    return kExitUsage;
}

int commitOrReport(Library& library) {
    int32_t status = 0;
    library.commitChanges(&status);
    return status == 0 ? kExitOk : reportStatus("commit", status);
}

int refuseEdit(const std::string& error) {
    std::fprintf(stderr, "qor488cfg: %s; nothing was written\n", error.c_str());
    return kExitBadValue;
}

bool numberOperand(const std::string& text, long low, long high, const char* what, long& number) {
    if (parseNumber(text, number) && number >= low && number <= high) return true;
    usageError(std::string(what) + " number " + text + " is not in " + std::to_string(low) + " to " +
               std::to_string(high));
    return false;
}

namespace {

// The whole text, or after a command only its own lines and the notes.
void printHelp(const char* command) {
    std::string text = kUsage;
    if (!command) {
        std::printf("%s", text.c_str());
        return;
    }
    std::string lines = "usage:\n", prefix = std::string("  ") + command;
    size_t notes = text.find("\n\nKeys");
    for (size_t at = text.find("Commands:"); at < notes;) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        if (line.rfind(prefix + " ", 0) == 0 || line == prefix) lines += line + "\n";
        at = end + 1;
    }
    std::printf("%s%s", lines.c_str(), text.substr(notes + 1).c_str());
}

bool isHelp(const char* word) {
    return std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0 || std::strcmp(word, "help") == 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (isHelp(argv[i])) {
            const char* command = nullptr;
            for (int j = 1; j < i && !command; ++j)
                if (argv[j][0] != '-') command = argv[j];
            printHelp(command);
            return kExitOk;
        }
    Options options;
    if (!parseOptions(argc, argv, options)) return kExitUsage;
    if (options.words.empty()) return usageError("no command given");
    const std::string& command = options.words[0];
    if (command == "check") return checkFile(options);
    if (command == "path") return showPath(options);
    Library library;
    if (command == "init") return initFolder(library, options);
    LibraryCommand run = libraryCommand(options.words);
    if (!run) return usageError("unknown command " + command);
    std::string error;
    if (!library.open(error)) {
        std::fprintf(stderr, "qor488cfg: %s\n", error.c_str());
        // The library refuses to start without its folder.
        char folder[kMaxConfigPath + 1];
        std::error_code ignored;
        if (configurationFolder(folder) && !std::filesystem::is_directory(folder, ignored))
            std::fprintf(stderr, "qor488cfg: %s does not exist; 'qor488cfg init' creates it\n", folder);
        return kExitNoLibrary;
    }
    return run(library, options);
}
