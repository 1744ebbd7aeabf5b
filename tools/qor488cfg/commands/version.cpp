// version: the library's version range, or whether it serves a range.
#include "cli/errors.h"
#include "commands/command_setups.h"
#include "core/output.h"
#include "core/status_text.h"
#include "core/output_writer.h"

namespace {

// "25.5.0f98", "25.5.0" or "25.5": major.minor[.update[phase build]],
// the phase letter d, a, b or f as the library writes it.
bool parseVersion(const std::string& text, PlatVersion& version) {
    // These defaults stand for the parts the text leaves out: 25.5 becomes update 0, phase f,
    // build 0.
    unsigned major = 0, minor = 0, update = 0, build = 0;
    char phase = 'f';
    int used = 0;
    // Each %n stores the count of characters read so far, without counting as a field, at the
    // three places where a version may end. 25.5 gives 2 fields and used 4, 25.5.0 gives 3 and 6,
    // 25.5.0f98 gives 5 and 9.
    int fields = std::sscanf(text.c_str(), "%u.%u%n.%u%n%c%u%n", &major, &minor, &used, &update, &used, &phase,
                             &build, &used);
    // Anything left over makes used shorter than the text: 25.5.0f98x stops at 9 of 10. Four
    // fields mean a phase letter with no build number, as in 25.5.0f.
    if (fields < 2 || used != static_cast<int>(text.size()) || fields == 4) return false;
    const std::string phases = "dabf";
    // The order of the letters is their packed value: d, a, b, f have index 0 to 3, times 0x40, so
    // f gives 0xC0. Reordering them would change each packed version.
    size_t phaseIndex = phases.find(phase);
    if (major > 255 || minor > 15 || update > 15 || build > 255 || phaseIndex == std::string::npos) return false;
    version.packed = QOR488CONFIG_VERSION_PACK(major, minor, update, static_cast<unsigned>(phaseIndex) * 0x40, build);
    return true;
}

class Version final : public Command {
public:
    explicit Version(CLI::App& node) {
        node.add_option("--check", range_,
                        "whether the library serves NEWEST back to OLDEST (25.5.0f98, 25.5.0 or 25.5)")
            ->type_name("NEWEST OLDEST")
            ->expected(2);
    }

    Needs needs() const override { return Needs::Library; }

    int run(CommandContext& context) override {
        Library& library = context.library;
        int32_t status = 0;
        PlatVersion current = library.currentVersion(status);
        PlatVersion oldest = library.oldestCompatibleVersion(status);
        if (status != 0) return reportStatus("version", status);
        std::string check;
        // Stays 0 without --check, so the exit code is then kExitOk.
        int32_t checkStatus = 0;
        if (!range_.empty()) {
            PlatVersion wanted[2];
            // Both ends are parsed before anything is printed, so a malformed one gives the usage
            // error alone. Index 0 is the newest, index 1 the oldest.
            for (int i = 0; i < 2; ++i)
                if (!parseVersion(range_[i], wanted[i]))
                    return usageError("version --check: " + range_[i] +
                                      " is not a version (write 25.5.0f98, 25.5.0 or 25.5)");
            library.compareVersion(wanted[0], wanted[1], checkStatus, "qor488cfg");
            check = checkStatus == 0 ? "fits" : statusText(checkStatus);
        }
        std::string newestText = library.versionTextOf(current), oldestText = library.versionTextOf(oldest);
        if (context.global.json) {
            std::string document = "{\"schema\": " + std::to_string(kJsonSchema) + ", \"version\": " +
                                   jsonString(newestText) + ", \"oldestCompatible\": " + jsonString(oldestText);
            if (!check.empty())
                document += ", \"check\": {\"status\": " + std::to_string(checkStatus) +
                            ", \"result\": " + jsonString(check) + "}";
            printJson(document + "}");
        } else {
            printLine("qor488config " + newestText + " (serves back to " + oldestText + ")");
            if (!check.empty()) printLine("wanted " + range_[1] + " to " + range_[0] + ": " + check);
        }
        // A range that does not fit is still printed with its status text; the exit code lets a
        // script tell the two apart.
        return checkStatus == 0 ? kExitOk : kExitLibraryError;
    }

private:
    std::vector<std::string> range_;
};

}  // namespace

void setupVersion(CommandRegistry& registry) {
    registry.add<Version>(registry.app(), "version", "the library's version, or whether it serves a range");
}
