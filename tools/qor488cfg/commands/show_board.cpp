// show board N: one board's section, key by key.
#include "cli/operands.h"
#include "commands/command_setups.h"
#include "core/board_view.h"
#include "core/output.h"
#include "core/section_text.h"
#include "core/output_writer.h"

namespace {

class ShowBoard final : public Command {
public:
    explicit ShowBoard(CLI::App& node) {
        boardOperand(node, board_);
        node.add_flag("--backup", backup_, "the backup section [BACKUPGPIBn]");
    }

    // run takes no lock itself, so its reading relies on the one asked for here.
    Needs needs() const override { return Needs::Lock; }

    int run(CommandContext& context) override {
        uint8_t board = static_cast<uint8_t>(board_);
        tBoardConfig record;
        BoardState state;
        // A nonzero result is an exit code whose error is already reported, so it is passed on
        // without another message.
        if (int failed = loadPresentBoard(context.library, board, backup_, record, state)) return failed;
        if (context.global.json) {
            printJson(boardDocument(board, state, record));
            return kExitOk;
        }
        // backup_ also chose the section read above, so title and values stay in step. An Empty
        // board still has a section: its keys are printed under a title with the note, and the
        // command succeeds.
        std::string title = bracketed(backup_ ? SectionKind::BackupBoard : SectionKind::Board, board);
        printRecord(title + (state == BoardState::Empty ? "  (no board: BoardType 0xFF)" : ""), boardTexts(record));
        return kExitOk;
    }

private:
    long board_ = 0;
    bool backup_ = false;
};

}  // namespace

void setupShowBoard(CommandRegistry& registry, CLI::App& show) {
    registry.add<ShowBoard>(show, "board", "one board: [GPIBn], or [BACKUPGPIBn] with --backup");
}
