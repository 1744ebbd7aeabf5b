// A board record as the commands show it: key texts and its JSON object.
#ifndef QOR488CFG_CORE_BOARD_VIEW_H
#define QOR488CFG_CORE_BOARD_VIEW_H

#include "core/board_state.h"
#include "core/record_keys.h"

#include <string>

KeyTexts boardTexts(const tBoardConfig& record);

// {"board": N, "state": "...", "keys": {...}}
std::string boardJson(uint8_t board, BoardState state, const tBoardConfig& record);

// The same members at the top of a document: {"schema": 1, "board": ...}.
std::string boardDocument(uint8_t board, BoardState state, const tBoardConfig& record);

#endif
