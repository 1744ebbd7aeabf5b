// set board N KEY=VALUE...: changes [GPIBn] (and with --both its backup).
#include "cli/errors.h"
#include "cli/operands.h"
#include "commands/command_setups.h"
#include "core/board_state.h"
#include "core/expected_values.h"
#include "core/record_keys.h"
#include "core/record_readback.h"
#include "core/section_text.h"

namespace {

class SetBoard final : public Command {
public:
    explicit SetBoard(CLI::App& node) {
        boardOperand(node, board_);
        editsOperand(node, edits_);
        expectOption(node, expected_);
        node.add_flag("--both", both_, "write the backup section too");
        commitFlags(node, commit_);
    }

    Needs needs() const override { return Needs::ChangeSet; }
    CommitOptions commitOptions() const override { return commit_; }

    int run(CommandContext& context) override {
        uint8_t board = static_cast<uint8_t>(board_);
        int32_t status = 0;
        // An absent or incomplete section starts from the defaults.
        tBoardConfig record;
        loadBoardState(context.library, board, QOR488CONFIG_SELECT_WORKING, record, status);
        if (status != 0) return reportStatus("load board", status);
        record.boardIndex = board;
        std::string error = changedSinceRead(boardSectionKeys(), &record, expected_);
        if (!error.empty()) return refuseEdit(bracketed(SectionKind::Board, board) + kChangedSinceRead + error);
        if (!applyEdits(boardSectionKeys(), edits_, &record, sizeof record, error)) return refuseEdit(error);
        error = boardReadBackProblem(record);
        if (!error.empty()) return refuseEdit(bracketed(SectionKind::Board, board) + ": " + error);
        status = context.changes->saveBoard(record, both_ ? QOR488CONFIG_SELECT_BOTH : QOR488CONFIG_SELECT_WORKING);
        if (status != 0) return reportStatus("save board", status);
        return context.changes->finish();
    }

private:
    long board_ = 0;
    std::vector<std::string> edits_;
    std::vector<std::string> expected_;
    bool both_ = false;
    CommitOptions commit_;
};

}  // namespace

void setupSetBoard(CommandRegistry& registry, CLI::App& set) {
    registry.add<SetBoard>(set, "board", "change [GPIBn] (and with --both [BACKUPGPIBn])");
}
