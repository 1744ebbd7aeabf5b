// path: where gpib.ini is.
#include "cli/errors.h"
#include "commands/command_setups.h"
#include "core/output.h"

#include "store/gpib_ini_location.h"
#include "core/output_writer.h"

namespace {

class Path final : public Command {
public:
    explicit Path(CLI::App&) {}

    Needs needs() const override { return Needs::Nothing; }

    int run(CommandContext& context) override {
        char path[kMaxConfigPath + 1];
        if (!configurationFile(path)) return fail(kExitLibraryError, kNoConfigurationFolder);
        if (context.global.json)
            printJson("{\"schema\": " + std::to_string(kJsonSchema) + ", \"path\": " + jsonString(path) + "}");
        else
            printValue(path);
        return kExitOk;
    }
};

}  // namespace

void setupPath(CommandRegistry& registry) { registry.add<Path>(registry.app(), "path", "where gpib.ini is"); }
