/*
 * Turns the library's answer about one board section into a BoardState. loadBoardState separates a
 * section that cannot be found from a real failure, and loadPresentBoard builds on it for callers
 * that need the section, reporting both cases and returning an exit code.
 */
#include "core/board_state.h"

#include "cli/errors.h"
#include "core/section_text.h"

namespace {

constexpr uint8_t kNoBoard = 0xFF;

}  // namespace

const char* boardStateText(BoardState state) {
    switch (state) {
        case BoardState::Configured:
            return "configured";
        case BoardState::Empty:
            return "empty";
        case BoardState::Absent:
            return "absent";
        case BoardState::Free:
            return "free";
    }
    return "";
}

BoardState loadBoardState(Library& library, uint8_t board, int32_t selector, tBoardConfig& record, int32_t& status) {
    status = 0;
    library.loadBoard(board, selector, &record, &status);
    // This code becomes a state and is cleared. Other codes stay in status, so test status before
    // trusting the returned state.
    if (status == QOR488CONFIG_ERROR_GENERAL) {
        status = 0;
        return BoardState::Absent;
    }
    return record.boardType == kNoBoard ? BoardState::Empty : BoardState::Configured;
}

int loadPresentBoard(Library& library, uint8_t board, bool backup, tBoardConfig& record, BoardState& state) {
    int32_t status = 0;
    int32_t selector = backup ? QOR488CONFIG_SELECT_BACKUP : QOR488CONFIG_SELECT_WORKING;
    std::string section = bracketed(backup ? SectionKind::BackupBoard : SectionKind::Board, board);
    state = loadBoardState(library, board, selector, record, status);
    if (status != 0) return reportStatus("load " + section, status);
    // An Empty board still gives kExitOk; a caller that needs a configured one must look at state.
    if (state == BoardState::Absent)
        return fail(kExitLibraryError, section + " is absent or lacks a key the library needs",
                    QOR488CONFIG_ERROR_GENERAL);
    return kExitOk;
}
