// list, show board, get board, set board, remove board, new.
#include "core/change_set.h"
#include "commands/commands.h"
#include "core/output.h"
#include "core/record_readback.h"

#include "records/board_record.h"

#include <cstdio>

namespace {

// Lists, shows, reads, changes, removes and proposes boards, each as one function that returns the
// exit code. Each of them takes the configuration lock before it calls the library, and the two
// that write then start a ChangeSet, hand it the change and finish it. Reading goes through
// loadState, which sorts a section into absent, empty or configured; loadSection adds the lock and
// the error report for commands on a single section. Output is built from the key texts of the
// record, or from boardJson when JSON is asked for.
constexpr uint8_t kNoBoard = 0xFF;

KeyTexts boardTexts(const tBoardConfig& record) { return recordTexts(boardSectionKeys(), &record); }

std::string boardJson(uint8_t board, const std::string& state, const tBoardConfig& record) {
    // The object must open with its brace as the very first character: showBoard and
    // proposeNewBoard cut that one off and print {"schema": N, in its place, so the board's keys
    // join the outer object.
    return "{\"board\": " + std::to_string(board) + ", \"state\": " + jsonString(state) +
           ", \"keys\": " + recordJson(boardSectionKeys(), &record) + "}";
}

std::string textOf(const KeyTexts& texts, const char* key) {
    for (const auto& [name, value] : texts)
        if (name == key) return value;
    // A key that is not there reads like one with an empty value; addressOf relies on this to tell
    // a board without a URL.
    return "";
}

// The address column: a network board's URL, else its GPIB addresses.
std::string addressOf(const KeyTexts& texts) {
    std::string url = textOf(texts, "URL");
    if (!url.empty()) return url;
    std::string sad = textOf(texts, "SAD");
    // SAD is left out when its text is None: PAD 5 with SAD None gives "PAD 5".
    return "PAD " + textOf(texts, "PAD") + (sad == "None" ? "" : " SAD " + sad);
}

}  // namespace

// Turns the library's general error into the state absent and clears status, so callers treat a
// missing section as an answer and not as a failure. Any other error stays in status, and the
// returned state then means nothing: check status before the state.
std::string loadState(Library& library, uint8_t board, int32_t selector, tBoardConfig& record, int32_t& status) {
    status = 0;
    library.loadBoard(board, selector, &record, &status);
    if (status == QOR488CONFIG_ERROR_GENERAL) {
        status = 0;
        return "absent";
    }
    // A section can be complete and still hold no board; the type 0xFF marks that case.
    return record.boardType == kNoBoard ? "empty" : "configured";
}

namespace {

// Gives the name without brackets, so board 7 with the backup option is BACKUPGPIB7; messages add
// the brackets themselves.
std::string sectionName(const Options& options) {
    return (options.backup ? "BACKUPGPIB" : "GPIB") + std::to_string(options.board);
}

// The board's section as the library reads it, under the lock; the exit
// code when it is not there (reported).
int loadSection(Library& library, const Options& options, tBoardConfig& record, std::string& state) {
    // The lock is local to this function, so callers format and print their copy of the record
    // after it has ended.
    ConfigurationLock lock(library, options.timeoutMs);
    if (!lock.held()) return lock.refusal();
    int32_t status = 0;
    int32_t selector = options.backup ? QOR488CONFIG_SELECT_BACKUP : QOR488CONFIG_SELECT_WORKING;
    state = loadState(library, static_cast<uint8_t>(options.board), selector, record, status);
    if (status != 0) return reportStatus("load [" + sectionName(options) + "]", status);
    // Absent becomes an error here, which leaves showBoard and getBoardKey with only empty or
    // configured to handle.
    if (state == "absent")
        return fail(kExitLibraryError, "[" + sectionName(options) + "] is absent or lacks a key the library needs",
                    QOR488CONFIG_ERROR_GENERAL);
    return kExitOk;
}

}  // namespace

int listBoards(Library& library, const Options& options) {
    // One lock spans the whole walk, so the rows all come from the same locked configuration.
    ConfigurationLock lock(library, options.timeoutMs);
    if (!lock.held()) return lock.refusal();
    int32_t status = 0;
    std::vector<std::vector<std::string>> rows = {{"BOARD", "NAME", "TYPE", "ADDRESS", "TMO"}};
    // The extra heading must go with the extra cell pushed for each row below, under the same
    // option.
    if (options.all) rows[0].push_back("STATE");
    std::string json;
    for (int n = 0; n < QOR488CONFIG_BOARD_COUNT; ++n) {
        tBoardConfig record;
        std::string state = loadState(library, static_cast<uint8_t>(n), QOR488CONFIG_SELECT_WORKING, record, status);
        if (status != 0) return reportStatus("load board " + std::to_string(n), status);
        // Without the all option both absent and empty boards are passed over; with it every
        // number gets a row.
        if (!options.all && state != "configured") continue;
        if (options.json) {
            json += (json.empty() ? "" : ",\n  ") + boardJson(static_cast<uint8_t>(n), state, record);
            continue;
        }
        KeyTexts texts = boardTexts(record);
        rows.push_back({std::to_string(n), textOf(texts, "BoardName"), textOf(texts, "BoardType"), addressOf(texts),
                        textOf(texts, "TMO")});
        if (options.all) rows.back().push_back(state);
    }
    // JSON prints an empty list when nothing matched; the table instead tells it by rows holding
    // only the heading.
    if (options.json)
        std::printf("{\"schema\": %d, \"boards\": [%s]}\n", kJsonSchema, json.c_str());
    else if (rows.size() == 1)
        std::printf("no board is configured\n");
    else
        printTable(rows);
    return kExitOk;
}

int showBoard(Library& library, const Options& options) {
    tBoardConfig record;
    std::string state;
    if (int failed = loadSection(library, options, record, state)) return failed;
    if (options.json)
        std::printf("{\"schema\": %d, %s\n", kJsonSchema,
                    boardJson(static_cast<uint8_t>(options.board), state, record).substr(1).c_str());
    else
        printRecord("[" + sectionName(options) + "]" + (state == "empty" ? "  (no board: BoardType 0xFF)" : ""),
                    boardTexts(record));
    return kExitOk;
}

int getBoardKey(Library& library, const Options& options) {
    tBoardConfig record;
    std::string state;
    if (int failed = loadSection(library, options, record, state)) return failed;
    // The text keys after the name are read only for network boards.
    const TextKey* text = findText(boardSectionKeys(), options.key);
    // Either type is enough to make it a network board. Numeric keys give a null text pointer, and
    // the first text key is the name, so both can be read for any board.
    bool network = isNetworkBoardType(record.boardType) || isNetworkBoardType(record.compatibleType);
    if (text && text != &boardSectionKeys().texts[0] && !network)
        return fail(kExitBadValue, std::string(text->key) + " is read only for network boards (BoardType or "
                                                            "CompatibleType 0xD0 or 0xD9)");
    return printKey(options, sectionName(options), boardSectionKeys(), &record);
}

int setBoard(Library& library, const Options& options) {
    ConfigurationLock lock(library, options.timeoutMs);
    if (!lock.held()) return lock.refusal();
    int32_t status = 0;
    // An absent or incomplete section starts from the defaults.
    tBoardConfig record;
    // The returned state is not needed: absent has already cleared status, so only a real failure
    // stops the edit.
    loadState(library, static_cast<uint8_t>(options.board), QOR488CONFIG_SELECT_WORKING, record, status);
    if (status != 0) return reportStatus("load board", status);
    // saveBoard takes no board number of its own, so the index in the record decides which board
    // is written.
    record.boardIndex = static_cast<uint8_t>(options.board);
    std::string error;
    // Edits are made to the local record and checked before the ChangeSet starts, so a refused
    // edit leaves nothing begun or half written.
    if (!applyEdits(boardSectionKeys(), options.edits, &record, sizeof record, error)) return refuseEdit(error);
    error = boardReadBackProblem(record);
    if (!error.empty()) return refuseEdit("[GPIB" + std::to_string(options.board) + "]: " + error);
    int32_t selector = options.both ? QOR488CONFIG_SELECT_BOTH : QOR488CONFIG_SELECT_WORKING;
    ChangeSet changes(library, options.dryRun);
    if (int code = changes.start()) return code;
    status = changes.saveBoard(record, selector);
    if (status != 0) return reportStatus("save board", status);
    return changes.finish();
}

int removeBoard(Library& library, const Options& options) {
    ConfigurationLock lock(library, options.timeoutMs);
    if (!lock.held()) return lock.refusal();
    ChangeSet changes(library, options.dryRun);
    if (int code = changes.start()) return code;
    // Working section and backup go together, whatever the backup option says.
    int32_t status = changes.removeBoard(static_cast<uint8_t>(options.board), QOR488CONFIG_SELECT_BOTH);
    if (status != 0) return reportStatus("remove board", status);
    return changes.finish();
}

int proposeNewBoard(Library& library, const Options& options) {
    ConfigurationLock lock(library, options.timeoutMs);
    if (!lock.held()) return lock.refusal();
    int32_t status = 0;
    tBoardConfig record;
    library.newBoard(&record, &status);
    // For newBoard the general error means that no number is left, not that a section is absent,
    // so it is not passed through loadState's reading of it.
    if (status == QOR488CONFIG_ERROR_GENERAL) return fail(kExitLibraryError, "no board is free (0-99 are all configured)", status);
    if (status != 0) return reportStatus("new board", status);
    if (options.json)
        std::printf("{\"schema\": %d, %s\n", kJsonSchema, boardJson(record.boardIndex, "free", record).substr(1).c_str());
    else
        printRecord("board " + std::to_string(record.boardIndex) + " is free; it would start as:", boardTexts(record));
    return kExitOk;
}
