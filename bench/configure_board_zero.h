// The benchmarks' board: GPIB0 configured as a plug-in board of the
// hardware table's first row, so that loading it includes the hardware
// lookup.
#ifndef QOR488CONFIG_BENCH_CONFIGURE_BOARD_ZERO_H
#define QOR488CONFIG_BENCH_CONFIGURE_BOARD_ZERO_H

#include "qor488config.h"

#include <cstdio>

// `library` holds the exports as lock, loadBoard, saveBoard, commit and
// unlock; the commit's status.
template <typename Exports>
int32_t configureBoardZero(const Exports& library) {
    int32_t status = 0;
    library.lock(&status);
    tBoardConfig board;
    library.loadBoard(0, 0, &board, &status);
    status = 0;
    board.boardType = 0x5B;
    board.serialNumber = 0x1234;
    std::snprintf(board.boardName, sizeof board.boardName, "%s", "Bench board");
    library.saveBoard(&board, 2, &status);
    library.commit(&status);
    library.unlock();
    return status;
}

#endif
