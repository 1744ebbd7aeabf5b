// path: where gpib.ini is.
#include "cli/errors.h"
#include "commands/command_setups.h"
#include "core/output.h"

#include "store/gpib_ini_location.h"

#include <cstdio>

namespace {

// Prints the full path of gpib.ini, plain or as JSON. It asks for neither lock nor change set, so
// it doesn't wait for another program that holds the configuration.
class Path final : public Command {
public:
    explicit Path(CLI::App&) {}

    Needs needs() const override { return Needs::Nothing; }

    int run(CommandContext& context) override {
        // The extra char leaves room for the terminating null.
        char path[kMaxConfigPath + 1];
        if (!configurationFile(path)) return fail(kExitLibraryError, kNoConfigurationFolder);
        if (context.global.json)
            std::printf("{\"schema\": %d, \"path\": %s}\n", kJsonSchema, jsonString(path).c_str());
        else
            std::printf("%s\n", path);
        return kExitOk;
    }
};

}  // namespace

void setupPath(CommandRegistry& registry) { registry.add<Path>(registry.app(), "path", "where gpib.ini is"); }
