// What a board record must hold to read back as written: the section
// reader takes the address keys only for network boards and needs one.
#ifndef QOR488CFG_BOARD_RULES_H
#define QOR488CFG_BOARD_RULES_H

#include "qor488config.h"
#include "records/section_fields.h"

#include <string>

// Why the record, once written, would not read back as this configured
// board (a missing address, a key the reader passes over); empty when it
// would.
std::string boardReadBackProblem(const tBoardConfig& record);

// Whether the reader takes this text key of a board section from a board
// of this record's types.
bool boardReadsTextKey(const tBoardConfig& record, const TextKey& key);

#endif
