// template get SECTION FILE: one board template.
#include "cli/errors.h"
#include "cli/operands.h"
#include "commands/command_setups.h"
#include "core/board_template.h"
#include "core/device_lookup.h"

namespace {

// Reads one board template from a given file and prints it. The work is split in two: prepare
// checks the file without using the library, and run does the reading, so run counts on prepare
// having passed.
class TemplateGet final : public Command {
public:
    explicit TemplateGet(CLI::App& node) { templateOperands(node, section_, file_); }

    Needs needs() const override { return Needs::Library; }

    int prepare() override {
        // Reading a missing file through the library would create it, so a mistyped path has to be
        // refused before run.
        std::string problem = templateFileProblem(file_, false);
        return problem.empty() ? kExitOk : fail(kExitNoFile, problem);
    }

    int run(CommandContext& context) override {
        tBoardConfig record;
        int32_t status = 0;
        context.library.getBoardTemplate(section_.c_str(), &record, file_.c_str(), &status);
        // This test comes before the general one so that an absent or incomplete section gets a
        // message naming it.
        if (isAbsentTemplate(status))
            return fail(kExitLibraryError,
                        "[" + section_ + "] in " + file_ + " is absent or lacks a key the library needs", status);
        if (status != 0) return reportStatus("template [" + section_ + "] in " + file_, status);
        printTemplate(context.global.json, section_, record);
        return kExitOk;
    }

private:
    std::string section_, file_;
};

}  // namespace

void setupTemplateGet(CommandRegistry& registry, CLI::App& templates) {
    registry.add<TemplateGet>(templates, "get", "one board template");
}
