// path, init, version.
#include "commands/commands.h"
#include "core/output.h"
#include "cli/start_failure.h"
#include "core/status_text.h"
#include "os/tool_os.h"

#include "store/gpib_ini_location.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Reports where the configuration is, sets up its folder, and reports or checks the library's
// version. The path query uses no library call, while the folder setup creates the folder first,
// then opens the library and takes the lock, because both of these put files there. The version
// query parses the wanted range into the library's packed form and lets the library compare.
// Failures come back as exit codes, and this text serves the two functions that need the folder.
const char* const kNoFolder = "the system gives no application-data folder, or its path is too long";

// "25.5.0f98", "25.5.0" or "25.5": major.minor[.update[phase build]],
// the phase letter d, a, b or f as the library writes it.
bool parseVersion(const std::string& text, PlatVersion& version) {
    unsigned major = 0, minor = 0, update = 0, build = 0;
    // The phase starts as f, so 25.5 and 25.5.0 count as build 0 of phase f and pass the phase
    // test below.
    char phase = 'f';
    int used = 0;
    // %n stores how many characters are consumed so far and does not add to the returned count.
    // For 25.5.0f98 used becomes 4, then 6, then 9, and fields is 5.
    int fields = std::sscanf(text.c_str(), "%u.%u%n.%u%n%c%u%n", &major, &minor, &used, &update, &used, &phase,
                             &build, &used);
    // used must reach the end of the text, which refuses trailing characters: 25.5x gives two
    // fields but used is 4 of 5. Four fields mean a phase letter without its build number.
    if (fields < 2 || used != static_cast<int>(text.size()) || fields == 4) return false;
    const std::string phases = "dabf";
    size_t phaseIndex = phases.find(phase);
    if (major > 255 || minor > 15 || update > 15 || build > 255 || phaseIndex == std::string::npos) return false;
    // Major takes the top 8 bits, minor and update 4 each, the phase index the top two bits of the
    // next byte, and build the lowest byte. So 25.5.0f98 has phase index 3 and packs to
    // 0x1950C062. The limits tested above keep the fields from overlapping.
    version.packed = (major << 24) | (minor << 20) | (update << 16) | (static_cast<unsigned>(phaseIndex) * 0x40 << 8) |
                     build;
    return true;
}

std::string versionText(const Library& library, const PlatVersion& version) {
    // The library is given no buffer size, so the array must hold the longest text: 255.15.15f255
    // takes 13 characters and the terminator.
    char text[16];
    library.versionText(&version, text);
    return text;
}

}  // namespace

int showPath(Library&, const Options& options) {
    char path[kMaxConfigPath + 1];
    if (!configurationFile(path)) return fail(kExitLibraryError, kNoFolder);
    if (options.json)
        std::printf("{\"schema\": %d, \"path\": %s}\n", kJsonSchema, jsonString(path).c_str());
    else
        std::printf("%s\n", path);
    return kExitOk;
}

// A failing step returns at once, and what earlier steps created is not removed here.
int initFolder(Library& library, const Options& options) {
    // A wrong name is the command line's slip, found before anything is made.
    if (!options.group.empty() && !osGroupExists(options.group))
        return usageError("init --group: there is no group named " + options.group);
    char folder[kMaxConfigPath + 1];
    if (!configurationFolder(folder)) return fail(kExitLibraryError, kNoFolder);
    std::string error;
    if (!osCreateConfigFolder(folder, options.group, error))
        return fail(kExitLibraryError, "cannot create the configuration folder: " + error);
    // Loading the library writes the default gpib.ini when none is there.
    if (!library.open(error)) return reportStartFailure(error);
    // Taking the lock also creates its file in the new folder (where it is
    // kept), open to every account that reads the configuration.
    ConfigurationLock lock(library, options.timeoutMs);
    if (!lock.held()) return lock.refusal();
    char path[kMaxConfigPath + 1];
    configurationFile(path);
    std::printf("%s is ready\n", path);
    return kExitOk;
}

int showVersion(Library& library, const Options& options) {
    int32_t status = 0;
    PlatVersion current = library.currentVersion(status);
    PlatVersion oldest = library.oldestCompatibleVersion(status);
    if (status != 0) return reportStatus("version", status);
    std::string check;
    int32_t checkStatus = 0;
    if (!options.versionRange.empty()) {
        PlatVersion wanted[2];
        for (int i = 0; i < 2; ++i)
            if (!parseVersion(options.versionRange[i], wanted[i]))
                return usageError("version --check: " + options.versionRange[i] +
                                  " is not a version (write 25.5.0f98, 25.5.0 or 25.5)");
        const PlatVersion &wantedNewest = wanted[0], &wantedOldest = wanted[1];
        // The outcome goes to checkStatus, not status: a range that does not fit is an answer to
        // print, not a failure that ends the command.
        library.compareVersion(wantedNewest, wantedOldest, checkStatus, "qor488cfg");
        check = checkStatus == 0 ? "fits" : statusText(checkStatus);
    }
    if (options.json) {
        std::printf("{\"schema\": %d, \"version\": %s, \"oldestCompatible\": %s", kJsonSchema, jsonString(versionText(library, current)).c_str(),
                    jsonString(versionText(library, oldest)).c_str());
        if (!check.empty()) std::printf(", \"check\": {\"status\": %d, \"result\": %s}", checkStatus, jsonString(check).c_str());
        std::printf("}\n");
    } else {
        std::printf("qor488config %s (serves back to %s)\n", versionText(library, current).c_str(),
                    versionText(library, oldest).c_str());
        if (!check.empty()) std::printf("wanted %s to %s: %s\n", options.versionRange[1].c_str(), options.versionRange[0].c_str(), check.c_str());
    }
    // Without --check, checkStatus is still 0, so the exit code reports a mismatch only when a
    // range was given.
    return checkStatus == 0 ? kExitOk : kExitLibraryError;
}
