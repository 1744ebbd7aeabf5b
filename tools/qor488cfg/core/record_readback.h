// Whether a record, once stored, reads back as the record it is: written
// into a scratch section and read again with the library's own section
// code, so that every rule of the readers (keys read only for some board
// types, required keys, trimmed blanks) is judged as the library judges it.
#ifndef QOR488CFG_RECORD_READBACK_H
#define QOR488CFG_RECORD_READBACK_H

#include <string>

#include "qor488config.h"

// The network board types for a sentence: "0xD0 or 0xD9" with "or".
std::string networkBoardTypesText(const char* conjunction);

// Empty when it reads back unchanged; otherwise what would differ.
std::string boardReadBackProblem(const tBoardConfig& record);
std::string deviceReadBackProblem(uint8_t device, const tDeviceConfig& record);

#endif
