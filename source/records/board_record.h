// Defaults, reset and equality of the two records.
#ifndef QOR488CONFIG_RECORDS_BOARD_RECORD_H
#define QOR488CONFIG_RECORDS_BOARD_RECORD_H

#include "qor488config.h"

constexpr uint8_t kBoardTypeNone = 0xFF;

void boardFullDefault(tBoardConfig* record);
// As the full default, but hardwareVendor keeps its value.
void boardReset(tBoardConfig* record);
void deviceDefault(tDeviceConfig* record, uint8_t deviceIndex);
// Integer fields and reserved bytes equal, strings equal as texts.
bool boardEqual(const tBoardConfig& a, const tBoardConfig& b);
inline bool boardConfigured(const tBoardConfig& record) { return record.boardType != kBoardTypeNone; }
// The board types of network boards, as boardType or compatibleType.
constexpr uint8_t kNetworkBoardTypes[] = {0xD0, 0xD9};
inline bool isNetworkBoardType(uint8_t type) {
    for (uint8_t network : kNetworkBoardTypes)
        if (type == network) return true;
    return false;
}

#endif
