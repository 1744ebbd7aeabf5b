// list, show board, set board, remove board, new.
#include "change_set.h"
#include "commands.h"
#include "output.h"

#include <cstdio>

namespace {

constexpr uint8_t kNoBoard = 0xFF;

KeyTexts boardTexts(const tBoardConfig& record) { return recordTexts(boardSectionKeys(), &record); }

std::string boardJson(uint8_t board, const std::string& state, const tBoardConfig& record) {
    return "{\"board\": " + std::to_string(board) + ", \"state\": " + jsonString(state) +
           ", \"keys\": " + jsonObject(boardTexts(record)) + "}";
}

// Gives an empty string both for a key that is not there and for one whose value is empty. Names
// are compared with case, so callers must spell a key as the key table does.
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
    // A SAD text of None is left out: the result is "PAD 2" alone, but "PAD 2 SAD 96" for a SAD
    // text of 96.
    return "PAD " + textOf(texts, "PAD") + (sad == "None" ? "" : " SAD " + sad);
}

}  // namespace

// Sorts a board into absent, empty or configured. The general error is taken to mean absent and
// cleared from status, so the callers do not see it as a failure. Another error stays in status,
// and the returned word then means nothing, which is why callers test status before the state.
std::string loadState(Library& library, uint8_t board, int32_t selector, tBoardConfig& record, int32_t& status) {
    status = 0;
    library.loadBoard(board, selector, &record, &status);
    if (status == QOR488CONFIG_ERROR_GENERAL) {
        status = 0;
        return "absent";
    }
    return record.boardType == kNoBoard ? "empty" : "configured";
}

int listBoards(Library& library, const Options& options) {
    ConfigurationLock lock(library, options.timeoutMs);
    if (!lock.held()) return lock.refusal();
    int32_t status = 0;
    std::vector<std::vector<std::string>> rows = {{"BOARD", "NAME", "TYPE", "ADDRESS", "TMO"}};
    if (options.all) rows[0].push_back("STATE");
    std::string json;
    for (int n = 0; n < QOR488CONFIG_BOARD_COUNT; ++n) {
        tBoardConfig record;
        std::string state = loadState(library, static_cast<uint8_t>(n), QOR488CONFIG_SELECT_WORKING, record, status);
        // Rows and JSON are only collected in the loop and printed after it, so a load that fails
        // here ends the command without a partial listing.
        if (status != 0) return reportStatus("load board " + std::to_string(n), status);
        if (!options.all && state != "configured") continue;
        if (options.json) {
            json += (json.empty() ? "" : ",\n ") + boardJson(static_cast<uint8_t>(n), state, record);
            continue;
        }
        KeyTexts texts = boardTexts(record);
        rows.push_back({std::to_string(n), textOf(texts, "BoardName"), textOf(texts, "BoardType"), addressOf(texts),
                        textOf(texts, "TMO")});
        if (options.all) rows.back().push_back(state);
    }
    // The rows start with their header, so a size of 1 means that no board passed the filter; the
    // JSON form prints an empty array for that.
    if (options.json)
        std::printf("[%s]\n", json.c_str());
    else if (rows.size() == 1)
        std::printf("no board is configured\n");
    else
        printTable(rows);
    return kExitOk;
}

int showBoard(Library& library, const Options& options) {
    long board;
    if (options.words.size() != 3) return usageError("show board N [--backup]");
    // The upper limit of 99 also keeps the later casts to uint8_t from losing anything.
    if (!numberOperand(options.words[2], 0, 99, "board", board)) return kExitUsage;
    ConfigurationLock lock(library, options.timeoutMs);
    if (!lock.held()) return lock.refusal();
    int32_t status = 0;
    tBoardConfig record;
    int32_t selector = options.backup ? QOR488CONFIG_SELECT_BACKUP : QOR488CONFIG_SELECT_WORKING;
    std::string section = (options.backup ? "BACKUPGPIB" : "GPIB") + std::to_string(board);
    std::string state = loadState(library, static_cast<uint8_t>(board), selector, record, status);
    if (status != 0) return reportStatus("load [" + section + "]", status);
    // loadState cleared the general error for an absent section; here, where one board was asked
    // for by number, it is reported again. An empty section is still shown, with a note.
    if (state == "absent") return reportStatus("[" + section + "]", QOR488CONFIG_ERROR_GENERAL);
    if (options.json)
        std::printf("%s\n", boardJson(static_cast<uint8_t>(board), state, record).c_str());
    else
        printRecord("[" + section + "]" + (state == "empty" ? "  (no board: BoardType 0xFF)" : ""),
                    boardTexts(record));
    return kExitOk;
}

int setBoard(Library& library, const Options& options) {
    long board;
    if (options.words.size() < 4) return usageError("set board N KEY=VALUE... [--both]");
    if (!numberOperand(options.words[2], 0, 99, "board", board)) return kExitUsage;
    ConfigurationLock lock(library, options.timeoutMs);
    if (!lock.held()) return lock.refusal();
    int32_t status = 0;
    // An absent or incomplete section starts from the defaults.
    tBoardConfig record;
    loadState(library, static_cast<uint8_t>(board), QOR488CONFIG_SELECT_WORKING, record, status);
    if (status != 0) return reportStatus("load board", status);
    // saveBoard gets no board number of its own, so the record has to carry N, also when it was
    // filled from the defaults.
    record.boardIndex = static_cast<uint8_t>(board);
    std::vector<std::string> edits(options.words.begin() + 3, options.words.end());
    std::string error;
    // The edits change the local copy before a change set is started, so a bad KEY=VALUE ends the
    // command with nothing begun.
    if (!applyEdits(boardSectionKeys(), edits, &record, sizeof record, error)) return refuseEdit(error);
    int32_t selector = options.both ? QOR488CONFIG_SELECT_BOTH : QOR488CONFIG_SELECT_WORKING;
    ChangeSet changes(library, options.dryRun);
    // A code other than 0 ends the command before the save; finish() is reached only when the save
    // left a status of 0.
    if (int code = changes.start()) return code;
    status = changes.saveBoard(record, selector);
    if (status != 0) return reportStatus("save board", status);
    return changes.finish();
}

// Asks for the working section and its backup to be removed together, with no option needed,
// whereas set board includes the backup only with --both.
int removeBoard(Library& library, const Options& options) {
    long board;
    if (options.words.size() != 3) return usageError("remove board N");
    if (!numberOperand(options.words[2], 0, 99, "board", board)) return kExitUsage;
    ConfigurationLock lock(library, options.timeoutMs);
    if (!lock.held()) return lock.refusal();
    ChangeSet changes(library, options.dryRun);
    if (int code = changes.start()) return code;
    int32_t status = changes.removeBoard(static_cast<uint8_t>(board), QOR488CONFIG_SELECT_BOTH);
    if (status != 0) return reportStatus("remove board", status);
    return changes.finish();
}

// Saves nothing: newBoard fills a record whose boardIndex is the proposed number, and the command
// only prints that record.
int proposeNewBoard(Library& library, const Options& options) {
    if (options.words.size() != 1) return usageError("new");
    ConfigurationLock lock(library, options.timeoutMs);
    if (!lock.held()) return lock.refusal();
    int32_t status = 0;
    tBoardConfig record;
    library.newBoard(&record, &status);
    if (status != 0) return reportStatus("new board", status);
    if (options.json)
        std::printf("%s\n", boardJson(record.boardIndex, "free", record).c_str());
    else
        printRecord("board " + std::to_string(record.boardIndex) + " is free; it would start as:", boardTexts(record));
    return kExitOk;
}
