/*
 * Renders a board record as texts or JSON, both driven by the same table of section keys.
 */
#include "core/board_view.h"

#include "core/output.h"

KeyTexts boardTexts(const tBoardConfig& record) { return recordTexts(boardSectionKeys(), &record); }

std::string boardJson(uint8_t board, BoardState state, const tBoardConfig& record) {
    return "{\"board\": " + std::to_string(board) + ", \"state\": " + jsonString(boardStateText(state)) +
           ", \"keys\": " + recordJson(boardSectionKeys(), &record) + "}";
}

std::string boardDocument(uint8_t board, BoardState state, const tBoardConfig& record) {
    // substr(1) cuts boardJson's opening brace, so its members and closing brace complete the
    // object begun here.
    return "{\"schema\": " + std::to_string(kJsonSchema) + ", " + boardJson(board, state, record).substr(1);
}
