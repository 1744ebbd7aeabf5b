// get board N KEY: one key's value alone, for shell scripts.
#include "cli/errors.h"
#include "cli/operands.h"
#include "commands/command_setups.h"
#include "core/board_state.h"
#include "core/output.h"
#include "core/record_readback.h"
#include "core/section_text.h"

#include "records/board_record.h"

namespace {

class GetBoard final : public Command {
public:
    explicit GetBoard(CLI::App& node) {
        boardOperand(node, board_);
        keyOperand(node, key_);
        node.add_flag("--backup", backup_, "read [BACKUPGPIBn]");
    }

    Needs needs() const override { return Needs::Lock; }

    int run(CommandContext& context) override {
        uint8_t board = static_cast<uint8_t>(board_);
        tBoardConfig record;
        BoardState state;
        if (int failed = loadPresentBoard(context.library, board, backup_, record, state)) return failed;
        // The text keys after the name are read only for network boards.
        const TextKey* text = findText(boardSectionKeys(), key_);
        bool network = isNetworkBoardType(record.boardType) || isNetworkBoardType(record.compatibleType);
        if (text && text != &boardSectionKeys().texts[0] && !network)
            return fail(kExitBadValue, std::string(text->key) + " is read only for network boards (BoardType or "
                                                                "CompatibleType " + networkBoardTypesText("or") + ")");
        std::string section = sectionText(backup_ ? SectionKind::BackupBoard : SectionKind::Board, board);
        return printKey(context.global.json, key_, section, boardSectionKeys(), &record);
    }

private:
    long board_ = 0;
    std::string key_;
    bool backup_ = false;
};

}  // namespace

void setupGetBoard(CommandRegistry& registry, CLI::App& get) {
    registry.add<GetBoard>(get, "board", "a key of [GPIBn], or of [BACKUPGPIBn] with --backup");
}
