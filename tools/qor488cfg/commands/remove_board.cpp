// remove board N: [GPIBn] and [BACKUPGPIBn] back to no board.
#include "cli/errors.h"
#include "cli/operands.h"
#include "commands/command_setups.h"

namespace {

// Resets a board's working and backup records in one change set. The parser fills board_ and
// commit_ before run() is called, and Needs::ChangeSet means context.changes must be set by then,
// as it is used unchecked.
class RemoveBoard final : public Command {
public:
    explicit RemoveBoard(CLI::App& node) {
        boardOperand(node, board_);
        commitFlags(node, commit_);
    }

    Needs needs() const override { return Needs::ChangeSet; }
    CommitOptions commitOptions() const override { return commit_; }

    int run(CommandContext& context) override {
        int32_t status = context.changes->removeBoard(static_cast<uint8_t>(board_), QOR488CONFIG_SELECT_BOTH);
        if (status != 0) return reportStatus("remove board", status);
        // Reached only when the removal succeeded; finish() supplies the exit code.
        return context.changes->finish();
    }

private:
    long board_ = 0;
    CommitOptions commit_;
};

}  // namespace

void setupRemoveBoard(CommandRegistry& registry, CLI::App& remove) {
    registry.add<RemoveBoard>(remove, "board", "reset [GPIBn] and [BACKUPGPIBn] to no board");
}
