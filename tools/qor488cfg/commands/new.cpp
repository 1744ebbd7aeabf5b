// new: the free board a new one would take, and what it would start as.
#include "cli/errors.h"
#include "commands/command_setups.h"
#include "core/board_view.h"
#include "core/output.h"

#include "records/section_names.h"
#include "core/output_writer.h"

namespace {

class New final : public Command {
public:
    explicit New(CLI::App&) {}

    Needs needs() const override { return Needs::Lock; }

    int run(CommandContext& context) override {
        int32_t status = 0;
        tBoardConfig record;
        context.library.newBoard(&record, &status);
        if (status == QOR488CONFIG_ERROR_GENERAL)
            return fail(kExitLibraryError,
                        "no board is free (0-" + std::to_string(kLastBoard) + " are all configured)", status);
        if (status != 0) return reportStatus("new board", status);
        if (context.global.json)
            printJson(boardDocument(record.boardIndex, BoardState::Free, record));
        else
            printRecord("board " + std::to_string(record.boardIndex) + " is free; it would start as:",
                        boardTexts(record));
        return kExitOk;
    }
};

}  // namespace

void setupNew(CommandRegistry& registry) {
    registry.add<New>(registry.app(), "new", "the free board a new one would take");
}
