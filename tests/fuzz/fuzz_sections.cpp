// The board and device readers on fuzzed documents: no crash, and a record
// that was read and that the writer accepts reads back the same.
#include "fuzz_input.h"
#include "records/board_section.h"
#include "records/device_section.h"

#include <cstring>

namespace {

void boardRoundTrip(GpibIniInstance& source, const char* section) {
    tBoardConfig record = {};
    if (ReadBoardSection(source, section, &record) != 0) return;
    GpibIniInstance copy(iniCreate());  // freed with the instance
    if (WriteBoardSection(copy, section, &record) == 0) {
        tBoardConfig again = {};
        if (ReadBoardSection(copy, section, &again) != 0) std::abort();
        if (std::memcmp(&record, &again, sizeof record) != 0) recordsDiffer(&record, &again, sizeof record);
    }
}

void deviceRoundTrip(GpibIniInstance& source, uint8_t device) {
    tDeviceConfig record = {};
    if (ReadDeviceSection(source, device, &record) != 0) return;
    GpibIniInstance copy(iniCreate());  // freed with the instance
    if (WriteDeviceSection(copy, device, &record) == 0) {
        tDeviceConfig again = {};
        if (ReadDeviceSection(copy, device, &again) != 0) std::abort();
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
