// init: the configuration folder and the default gpib.ini; with --group,
// an existing folder, its gpib.ini and the lock file are brought to what
// the group's members need, a line for each thing changed.
#include "cli/errors.h"
#include "commands/command_setups.h"
#include "os/tool_os.h"

#include "store/gpib_ini_location.h"
#include "core/output_writer.h"

#include <vector>

namespace {

class Init final : public Command {
public:
    explicit Init(CLI::App& node) {
        node.add_option("--group", group_, "give the folder to this group, group-writable")->type_name("NAME");
    }

    // Loading the library writes the default gpib.ini when none is there,
    // and taking the lock creates its file in the new folder (where it is
    // kept), open to every account that reads the configuration.
    Needs needs() const override { return Needs::Lock; }

    // The folder and the lock file, set up before the library takes the lock.
    int prepare() override {
        // A wrong name is the command line's slip, found before anything is made.
        if (!group_.empty() && !osGroupExists(group_))
            return usageError("init --group: there is no group named " + group_);
        char folder[kMaxConfigPath + 1];
        if (!configurationFolder(folder)) return fail(kExitLibraryError, kNoConfigurationFolder);
        folder_ = folder;
        char file[kMaxConfigPath + 1];
        if (!configurationFile(file)) return fail(kExitLibraryError, kNoConfigurationFolder);
        fileName_ = std::string(file).substr(folder_.size() + 1);
        existed_ = osPathFacts(file).exists;
        std::string error;
        if (!osSetUpConfigFolder(folder_, group_, repairs_, error))
            return fail(kExitLibraryError, "cannot set up the configuration folder: " + error);
        if (!group_.empty() && !osLockFileName().empty() &&
            !osSetUpConfigFile(folder_, osLockFileName(), true, repairs_, error))
            return fail(kExitLibraryError, "cannot set up the lock file: " + error);
        return kExitOk;
    }

    int run(CommandContext&) override {
        char path[kMaxConfigPath + 1];
        configurationFile(path);
        std::string error;
        // The lock file made just now by the library, and gpib.ini.
        if (!group_.empty() && !osLockFileName().empty() &&
            !osSetUpConfigFile(folder_, osLockFileName(), true, repairs_, error))
            return fail(kExitLibraryError, "cannot set up the lock file: " + error);
        if (!group_.empty() && !osSetUpConfigFile(folder_, fileName_, false, repairs_, error))
            return fail(kExitLibraryError, "cannot set up gpib.ini: " + error);
        if (int code = takeBackFromOutsiders()) return code;
        if (int code = syncSetUp()) return code;
        for (const std::string& repair : repairs_) printLine(repair);
        printLine(path + std::string(repairs_.empty() && existed_ ? " is already set up" : " is ready"));
        return kExitOk;
    }

private:
    // gpib.ini and the lock file, where the lock keeps one.
    std::vector<std::string> ownNames() const {
        std::vector<std::string> names = {fileName_};
        if (!osLockFileName().empty()) names.push_back(osLockFileName());
        return names;
    }

    // Whoever was removed from the group keeps no file of the folder.
    int takeBackFromOutsiders() {
        if (group_.empty()) return kExitOk;
        std::string error;
        if (!osTakeBackFilesOfOutsiders(folder_, ownNames(), repairs_, error))
            return fail(kExitLibraryError, "cannot take back the folder's files: " + error);
        return kExitOk;
    }

    // A crash right after "is ready" must not undo it.
    int syncSetUp() {
        std::string error;
        if (!osSyncSetUp(folder_, ownNames(), error)) return fail(kExitLibraryError, "cannot finish setting up: " + error);
        return kExitOk;
    }

    std::string group_, folder_, fileName_;
    std::vector<std::string> repairs_;
    bool existed_ = false;
};

}  // namespace

void setupInit(CommandRegistry& registry) {
    registry.add<Init>(registry.app(), "init", "create the configuration folder and the default gpib.ini");
}
