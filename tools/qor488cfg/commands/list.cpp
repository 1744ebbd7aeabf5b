// list: the configured boards, or with --all every slot with its state.
#include "cli/errors.h"
#include "commands/command_setups.h"
#include "core/board_view.h"
#include "core/output.h"

#include "records/section_names.h"
#include "core/output_writer.h"

namespace {

// Lists the boards as a table or as JSON. The run loads the working record of each slot in order,
// drops those not configured unless --all is given, and then either appends the board's JSON or
// turns the record into key texts and picks the columns by name. textOf gives empty text for a key
// that is not there, which addressOf uses to choose between a URL and GPIB addresses.
std::string textOf(const KeyTexts& texts, const char* key) {
    for (const auto& [name, value] : texts)
        if (name == key) return value;
    return "";
}

// The address column: a network board's URL, else its GPIB addresses.
std::string addressOf(const KeyTexts& texts) {
    std::string url = textOf(texts, "URL");
    if (!url.empty()) return url;
    std::string sad = textOf(texts, "SAD");
    // With PAD 3 and SAD None the column reads "PAD 3"; with SAD 96 it reads "PAD 3 SAD 96".
    return "PAD " + textOf(texts, "PAD") + (sad == "None" ? "" : " SAD " + sad);
}

class List final : public Command {
public:
    explicit List(CLI::App& node) {
        node.add_flag("--all", all_, "every slot 0-" + std::to_string(kLastBoard) + " with its state");
    }

    Needs needs() const override { return Needs::Lock; }

    int run(CommandContext& context) override {
        bool json = context.global.json;
        std::vector<std::vector<std::string>> rows = {{"BOARD", "NAME", "TYPE", "ADDRESS", "TMO"}};
        if (all_) rows[0].push_back("STATE");
        std::string list;
        for (int n = 0; n <= kLastBoard; ++n) {
            tBoardConfig record;
            int32_t status = 0;
            uint8_t board = static_cast<uint8_t>(n);
            BoardState state = loadBoardState(context.library, board, QOR488CONFIG_SELECT_WORKING, record, status);
            if (status != 0) return reportStatus("load board " + std::to_string(n), status);
            if (!all_ && state != BoardState::Configured) continue;
            if (json) {
                list += (list.empty() ? "" : ",\n  ") + boardJson(board, state, record);
                continue;
            }
            KeyTexts texts = boardTexts(record);
            rows.push_back({std::to_string(n), textOf(texts, "BoardName"), textOf(texts, "BoardType"),
                            addressOf(texts), textOf(texts, "TMO")});
            if (all_) rows.back().push_back(boardStateText(state));
        }
        if (json)
            printJson("{\"schema\": " + std::to_string(kJsonSchema) + ", \"boards\": [" + list + "]}");
        else if (rows.size() == 1)
            printLine("no board is configured");
        else
            printTable(rows);
        return kExitOk;
    }

private:
    bool all_ = false;
};

}  // namespace

void setupList(CommandRegistry& registry) { registry.add<List>(registry.app(), "list", "configured boards"); }
