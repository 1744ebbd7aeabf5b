// What a board's section holds, as the library reads it.
#ifndef QOR488CFG_CORE_BOARD_STATE_H
#define QOR488CFG_CORE_BOARD_STATE_H

#include "core/library.h"

#include <cstdint>

enum class BoardState {
    Configured,
    Empty,   // BoardType 0xFF: no board
    Absent,  // missing or incomplete: the record then holds the defaults
    Free,    // the slot a new board would take
};

const char* boardStateText(BoardState state);

// The state of the section; `status` is set only for failures other than
// an absent section.
BoardState loadBoardState(Library& library, uint8_t board, int32_t selector, tBoardConfig& record, int32_t& status);

// The section the library reads, [GPIBn] or with `backup` [BACKUPGPIBn];
// the exit code (reported) when it is not there.
int loadPresentBoard(Library& library, uint8_t board, bool backup, tBoardConfig& record, BoardState& state);

#endif
