// init: the configuration folder and the default gpib.ini.
#include "cli/errors.h"
#include "commands/command_setups.h"
#include "os/tool_os.h"

#include "store/gpib_ini_location.h"

#include <cstdio>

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

    // The folder, made before the library is loaded.
    int prepare() override {
        // A wrong name is the command line's slip, found before anything is made.
        if (!group_.empty() && !osGroupExists(group_))
            return usageError("init --group: there is no group named " + group_);
        char folder[kMaxConfigPath + 1];
        if (!configurationFolder(folder)) return fail(kExitLibraryError, kNoConfigurationFolder);
        std::string error;
        if (!osCreateConfigFolder(folder, group_, error))
            return fail(kExitLibraryError, "cannot create the configuration folder: " + error);
        return kExitOk;
    }

    int run(CommandContext&) override {
        char path[kMaxConfigPath + 1];
        configurationFile(path);
        std::printf("%s is ready\n", path);
        return kExitOk;
    }

private:
    std::string group_;
};

}  // namespace

void setupInit(CommandRegistry& registry) {
    registry.add<Init>(registry.app(), "init", "create the configuration folder and the default gpib.ini");
}
