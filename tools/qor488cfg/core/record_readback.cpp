/*
 * Finds what a record would lose by being stored: each check writes it into a scratch instance,
 * reads that into a second record and compares the two as key texts. A failed step returns its own
 * message at once; only when both the write and the read return 0 does differences decide.
 */
#include "core/record_readback.h"

#include "core/record_keys.h"
#include "records/board_record.h"
#include "records/board_section.h"
#include "records/device_section.h"
#include "store/gpib_ini_instance.h"

#include <cstdio>

namespace {

std::string differences(const KeyTexts& wanted, const KeyTexts& read) {
    std::string problem;
    // Both lists are built from the same key table, so index i is the same key in each. A lost
    // value gives, for example, URL="x" would read back as "".
    for (size_t i = 0; i < wanted.size() && i < read.size(); ++i)
        if (wanted[i].second != read[i].second)
            problem += (problem.empty() ? "" : "; ") + wanted[i].first + "=\"" + wanted[i].second +
                       "\" would read back as \"" + read[i].second + "\"";
    return problem;
}

}  // namespace

std::string networkBoardTypesText(const char* conjunction) {
    std::string text;
    size_t count = sizeof kNetworkBoardTypes / sizeof kNetworkBoardTypes[0];
    for (size_t i = 0; i < count; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", kNetworkBoardTypes[i]);
        // The test for the first entry comes before the one for the last, so a table of one type
        // gets no conjunction; three types with "and" would read "A, B and C".
        text += (i == 0 ? "" : i + 1 == count ? std::string(" ") + conjunction + " " : std::string(", ")) + hex;
    }
    return text;
}

std::string boardReadBackProblem(const tBoardConfig& record) {
    GpibIniInstance scratch(iniCreate());
    if (!scratch.document) return "out of memory";
    // The name is only a place in the scratch instance, whichever board the record belongs to; the
    // read below must use the same one.
    if (WriteBoardSection(scratch, "GPIB0", &record) != 0) return "a value is out of the writer's range";
    tBoardConfig back;
    if (ReadBoardSection(scratch, "GPIB0", &back) != 0)
        return "a network board (BoardType or CompatibleType " + networkBoardTypesText("or") +
               ") needs URL; without it the section reads as absent";
    std::string problem = differences(recordTexts(boardSectionKeys(), &record), recordTexts(boardSectionKeys(), &back));
    // The hint is added only when neither type is a network type; one of the two is enough to
    // leave it out, as the cause must then lie elsewhere.
    if (!problem.empty() && !isNetworkBoardType(record.boardType) && !isNetworkBoardType(record.compatibleType))
        problem += " (URL and the Cached- keys are read only for network board types " + networkBoardTypesText("and") +
                   ")";
    return problem;
}

std::string deviceReadBackProblem(uint8_t device, const tDeviceConfig& record) {
    GpibIniInstance scratch(iniCreate());
    if (!scratch.document) return "out of memory";
    if (WriteDeviceSection(scratch, device, &record) != 0) return "a value is out of the writer's range";
    tDeviceConfig back;
    if (ReadDeviceSection(scratch, device, &back) != 0) return "the section would not read back";
    return differences(recordTexts(deviceSectionKeys(), &record), recordTexts(deviceSectionKeys(), &back));
}
