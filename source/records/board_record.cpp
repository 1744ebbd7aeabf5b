/*
 * Gives board and device records their default values and compares two board records. The default
 * functions zero the whole record before setting the nonzero fields, so reserved bytes hold known
 * values when boardEqual compares them.
 */
#include "records/board_record.h"

#include <cstring>

namespace {

// Empty texts are the usual case (most slots hold the defaults): their
// first byte settles the comparison without a call.
bool sameText(const char* a, const char* b, size_t size) {
    if (a[0] != b[0]) return false;
    // Stops at the terminator, so leftover bytes behind it don't count, and at size when there is
    // none.
    return a[0] == 0 || std::strncmp(a, b, size) == 0;
}

}  // namespace

void boardFullDefault(tBoardConfig* record) {
    std::memset(record, 0, sizeof *record);
    record->autoPoll = 1;
    record->boardType = kBoardTypeNone;
    record->compatibleType = kBoardTypeNone;
    record->reserved2 = 1;
    record->eot = 1;
    record->systemController = 1;
    record->serialNumber = 0xFFFFFFFFu;
    record->timing = 2;
    record->tmo = 13;
    std::memcpy(record->boardName, "None", 5);
}

void boardReset(tBoardConfig* record) {
    // Saved first because the full default zeroes it.
    uint32_t vendor = record->hardwareVendor;
    boardFullDefault(record);
    record->hardwareVendor = vendor;
}

void deviceDefault(tDeviceConfig* record, uint8_t deviceIndex) {
    std::memset(record, 0, sizeof *record);
    record->deviceIndex = deviceIndex;
    record->eot = 1;
    record->sPollTime = 11;
    record->tmo = 13;
}

// The order of fields in tBoardConfig matters here: an integer placed after url would not be
// compared, and a text placed before it would be compared byte by byte, leftovers included.
bool boardEqual(const tBoardConfig& a, const tBoardConfig& b) {
    // Everything before the strings is integers and reserved bytes.
    return std::memcmp(&a, &b, offsetof(tBoardConfig, url)) == 0 && sameText(a.url, b.url, sizeof a.url) &&
           sameText(a.boardName, b.boardName, sizeof a.boardName) &&
           sameText(a.cachedIpAddress, b.cachedIpAddress, sizeof a.cachedIpAddress) &&
           sameText(a.cachedMacAddress, b.cachedMacAddress, sizeof a.cachedMacAddress) &&
           sameText(a.cachedFirmwareVersion, b.cachedFirmwareVersion, sizeof a.cachedFirmwareVersion);
}
