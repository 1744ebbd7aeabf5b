// restore board N: the record [BACKUPGPIBn] holds, back into [GPIBn].
#include "cli/errors.h"
#include "cli/operands.h"
#include "commands/command_setups.h"
#include "core/board_state.h"
#include "core/output_writer.h"
#include "core/record_keys.h"
#include "core/section_text.h"

namespace {

class RestoreBoard final : public Command {
public:
    explicit RestoreBoard(CLI::App& node) {
        boardOperand(node, board_);
        commitFlags(node, commit_);
    }

    Needs needs() const override { return Needs::ChangeSet; }
    CommitOptions commitOptions() const override { return commit_; }

    int run(CommandContext& context) override {
        const uint8_t n = static_cast<uint8_t>(board_);
        const std::string working = bracketed(SectionKind::Board, n), backup = bracketed(SectionKind::BackupBoard, n);
        int32_t status = 0;
        tBoardConfig saved, current;
        if (loadBoardState(context.library, n, QOR488CONFIG_SELECT_BACKUP, saved, status) == BoardState::Absent) {
            return fail(kExitLibraryError, backup + " is absent or incomplete: there is no backup to restore");
        }
        if (status != 0) return reportStatus("load " + backup, status);
        BoardState state = loadBoardState(context.library, n, QOR488CONFIG_SELECT_WORKING, current, status);
        if (status != 0) return reportStatus("load " + working, status);
        if (state != BoardState::Absent &&
            recordTexts(boardSectionKeys(), &saved) == recordTexts(boardSectionKeys(), &current)) {
            printLine(working + " already holds what " + backup + " holds; nothing changed");
            return kExitOk;
        }
        saved.boardIndex = n;
        status = context.changes->saveBoard(saved, QOR488CONFIG_SELECT_WORKING);
        if (status != 0) return reportStatus("save " + working, status);
        return context.changes->finish();
    }

private:
    long board_ = 0;
    CommitOptions commit_;
};

}  // namespace

void setupRestoreBoard(CommandRegistry& registry, CLI::App& restore) {
    registry.add<RestoreBoard>(restore, "board", "copy the record [BACKUPGPIBn] holds back into [GPIBn]");
}
