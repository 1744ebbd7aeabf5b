// path, init, version.
#include "commands.h"
#include "output.h"
#include "status_text.h"
#include "tool_os.h"

#include "store/gpib_ini_location.h"

#include <cstdio>
#include <cstdlib>

namespace {

// "25.5.0f98", "25.5.0" or "25.5": major.minor[.update[phase build]],
// the phase letter d, a, b or f as the library writes it.
bool parseVersion(const std::string& text, PlatVersion& version) {
    unsigned major = 0, minor = 0, update = 0, build = 0;
    // Stands when the text has no phase, so 25.5 is read as 25.5.0f0.
    char phase = 'f';
    int used = 0;
    // Each %n stores how many characters were read so far, and only a count equal to the text's
    // length passes. 25.5.0f98 gives 5 fields and 9 characters; "25.5." stops at 4 of its 5
    // characters and is refused, and so is a phase letter without a build.
    int fields = std::sscanf(text.c_str(), "%u.%u%n.%u%n%c%u%n", &major, &minor, &used, &update, &used, &phase,
                             &build, &used);
    if (fields < 2 || used != static_cast<int>(text.size()) || fields == 4) return false;
    const std::string phases = "dabf";
    size_t phaseIndex = phases.find(phase);
    // The limits are the widths of the packed fields: 8 bits for major, 4 for minor, 4 for update,
    // 8 for build. A larger number would spill into its neighbour.
    if (major > 255 || minor > 15 || update > 15 || build > 255 || phaseIndex == std::string::npos) return false;
    // The phase's index goes into the top two bits of the second-lowest byte: for 25.5.0f98, f is
    // 3, 3 * 0x40 is 0xC0, and the whole is 0x1950C062.
    version.packed = (major << 24) | (minor << 20) | (update << 16) | (static_cast<unsigned>(phaseIndex) * 0x40 << 8) |
                     build;
    return true;
}

std::string versionText(const Library& library, const PlatVersion& version) {
    char text[16];
    library.versionText(&version, text);
    return text;
}

}  // namespace

int showPath(const Options& options) {
    if (options.words.size() != 1) return usageError("path");
    char path[kMaxConfigPath + 1];
    if (!configurationFile(path)) {
        std::fprintf(stderr, "qor488cfg: the system gives no application-data folder, or the path is too long\n");
        return kExitLibraryError;
    }
    if (options.json)
        std::printf("{\"path\": %s}\n", jsonString(path).c_str());
    else
        std::printf("%s\n", path);
    return kExitOk;
}

int initFolder(Library& library, const Options& options) {
    if (options.words.size() != 1) return usageError("init [--group NAME]");
    char folder[kMaxConfigPath + 1];
    if (!configurationFolder(folder)) {
        std::fprintf(stderr, "qor488cfg: the system gives no application-data folder, or the path is too long\n");
        return kExitLibraryError;
    }
    std::string error;
    // Has to come before library.open, because the library refuses to start without its folder.
    if (!osCreateConfigFolder(folder, options.group, error)) {
        std::fprintf(stderr, "qor488cfg: cannot create the configuration folder: %s\n", error.c_str());
        return kExitLibraryError;
    }
    // Loading the library writes the default gpib.ini when none is there.
    if (!library.open(error)) {
        std::fprintf(stderr, "qor488cfg: %s\n", error.c_str());
        return kExitNoLibrary;
    }
    // Taking the lock also creates its file in the new folder (where it is
    // kept), open to every account that reads the configuration.
    ConfigurationLock lock(library, options.timeoutMs);
    // A refusal here ends the command with the folder already made and the library already loaded;
    // nothing is undone.
    if (!lock.held()) return lock.refusal();
    char path[kMaxConfigPath + 1];
    configurationFile(path);
    std::printf("%s is ready\n", path);
    return kExitOk;
}

int showVersion(Library& library, const Options& options) {
    if (options.words.size() != 1) return usageError("version [--check NEWEST OLDEST]");
    int32_t status = 0;
    PlatVersion current = library.currentVersion(status);
    PlatVersion oldest = library.oldestCompatibleVersion(status);
    if (status != 0) return reportStatus("version", status);
    std::string check;
    // Kept apart from status: a failed query ends the command at once, while a failed check is
    // still printed with its number and text.
    int32_t checkStatus = 0;
    if (!options.newest.empty()) {
        PlatVersion wantedNewest, wantedOldest;
        if (!parseVersion(options.newest, wantedNewest) || !parseVersion(options.oldest, wantedOldest))
            return usageError("versions are written like 25.5.0f98, 25.5.0 or 25.5");
        library.compareVersion(wantedNewest, wantedOldest, checkStatus, "qor488cfg");
        check = checkStatus == 0 ? "fits" : statusText(checkStatus);
    }
    if (options.json) {
        std::printf("{\"version\": %s, \"oldestCompatible\": %s", jsonString(versionText(library, current)).c_str(),
                    jsonString(versionText(library, oldest)).c_str());
        if (!check.empty()) std::printf(", \"check\": {\"status\": %d, \"result\": %s}", checkStatus, jsonString(check).c_str());
        std::printf("}\n");
    } else {
        std::printf("qor488config %s (serves back to %s)\n", versionText(library, current).c_str(),
                    versionText(library, oldest).c_str());
        if (!check.empty()) std::printf("wanted %s to %s: %s\n", options.oldest.c_str(), options.newest.c_str(), check.c_str());
    }
    // Without a check this is still 0. Another value, a warning included, gives the error exit
    // code after the output is printed.
    return checkStatus == 0 ? kExitOk : kExitLibraryError;
}
