// template set SECTION FILE KEY=VALUE...: writes a board template.
#include "cli/errors.h"
#include "cli/operands.h"
#include "commands/command_setups.h"
#include "core/board_template.h"
#include "os/tool_os.h"

#include "records/board_record.h"

namespace {

class TemplateSet final : public Command {
public:
    explicit TemplateSet(CLI::App& node) {
        templateOperands(node, section_, file_);
        editsOperand(node, edits_);
    }

    Needs needs() const override { return Needs::Library; }

    int prepare() override {
        std::string problem = sectionNameProblem(section_);
        if (!problem.empty()) return refuseEdit(problem);
        problem = templateFileProblem(file_, true);
        return problem.empty() ? kExitOk : fail(kExitNoFile, problem + "; nothing was written");
    }

    int run(CommandContext& context) override {
        tBoardConfig record;
        std::string error;
        // Reading a missing file creates it, so the edits are tried on the
        // defaults first: a refused edit leaves no file behind.
        if (!osFileExists(file_)) {
            boardReset(&record);
            if (!templateEdits(section_, edits_, record, error)) return refuseEdit(error);
        }
        int32_t status = 0;
        // A missing section starts from the defaults it was read into.
        context.library.getBoardTemplate(section_.c_str(), &record, file_.c_str(), &status);
        status = 0;
        if (!templateEdits(section_, edits_, record, error)) return refuseEdit(error);
        context.library.setBoardTemplate(section_.c_str(), &record, file_.c_str(), &status);
        return status == 0 ? kExitOk : reportStatus("template [" + section_ + "] in " + file_, status);
    }

private:
    std::string section_, file_;
    std::vector<std::string> edits_;
};

}  // namespace

void setupTemplateSet(CommandRegistry& registry, CLI::App& templates) {
    registry.add<TemplateSet>(templates, "set", "write a board template (the file is created)");
}
