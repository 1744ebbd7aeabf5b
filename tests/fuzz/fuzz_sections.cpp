// The board and device readers on fuzzed documents: no crash, and a record
// that was read and that the writer accepts reads back the same.
#include "fuzz_input.h"
#include "records/board_section.h"
#include "records/device_section.h"

#include <cstring>
#include <string>

namespace {

// Puts trim values (their contract: texts without blanks at either end come
// back byte for byte), so the comparison starts from trimmed text fields.
template <size_t N>
void trimField(char (&field)[N]) {
    std::string text(field, strnlen(field, N));
    size_t begin = text.find_first_not_of(" \t\r\n\v\f");
    size_t end = text.find_last_not_of(" \t\r\n\v\f");
    text = begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size());
}

// Also what stays behind a name's terminator (a shorter name read over the
// default "None") plays no part.
void trimFields(tBoardConfig& record) {
    trimField(record.boardName);
    trimField(record.url);
    trimField(record.cachedIpAddress);
    trimField(record.cachedMacAddress);
    trimField(record.cachedFirmwareVersion);
}

void boardRoundTrip(GpibIniInstance& source, const char* section) {
    tBoardConfig record = {};
    if (ReadBoardSection(source, section, &record) != 0) return;
    trimFields(record);
    GpibIniInstance copy(iniCreate());  // freed with the instance
    if (WriteBoardSection(copy, section, &record) == 0) {
        tBoardConfig again = {};
        if (ReadBoardSection(copy, section, &again) != 0) std::abort();
        trimFields(again);
        if (std::memcmp(&record, &again, sizeof record) != 0) recordsDiffer(&record, &again, sizeof record);
    }
}

void deviceRoundTrip(GpibIniInstance& source, uint8_t device) {
    tDeviceConfig record = {};
    if (ReadDeviceSection(source, device, &record) != 0) return;
    trimField(record.deviceName);
    GpibIniInstance copy(iniCreate());  // freed with the instance
    if (WriteDeviceSection(copy, device, &record) == 0) {
        tDeviceConfig again = {};
        if (ReadDeviceSection(copy, device, &again) != 0) std::abort();
        trimField(again.deviceName);
        if (std::memcmp(&record, &again, sizeof record) != 0) recordsDiffer(&record, &again, sizeof record);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IniDocument* doc = loadBytes(data, size, IniStripDoubleQuotes);
    if (!doc) return 0;
    GpibIniInstance instance(doc);  // owns the document from here
    for (const char* section : {"GPIB0", "GPIB1", "GPIB2", "BACKUPGPIB0", "GPIB99"}) boardRoundTrip(instance, section);
    for (uint8_t device = 0; device <= 33; ++device) deviceRoundTrip(instance, device);
    return 0;  // the instance frees the document
}
