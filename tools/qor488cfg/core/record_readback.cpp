/*
 * Finds out whether a record survives storage by writing it to a scratch ini document, reading it
 * back and comparing the key texts. An empty result means that they agree; otherwise the text says
 * what is wrong. Parts of a record that have no key are not compared.
 */
#include "core/record_readback.h"

#include "core/record_keys.h"
#include "records/board_record.h"
#include "records/board_section.h"
#include "records/device_section.h"
#include "store/gpib_ini_instance.h"

namespace {

std::string differences(const KeyTexts& wanted, const KeyTexts& read) {
    std::string problem;
    // Pairs by index, which holds because both lists are built from the same key tables.
    for (size_t i = 0; i < wanted.size() && i < read.size(); ++i)
        if (wanted[i].second != read[i].second)
            problem += (problem.empty() ? "" : "; ") + wanted[i].first + "=\"" + wanted[i].second +
                       "\" would read back as \"" + read[i].second + "\"";
    return problem;
}

}  // namespace

std::string boardReadBackProblem(const tBoardConfig& record) {
    GpibIniInstance scratch(iniCreate());
    if (!scratch.document) return "out of memory";
    // The section name is fixed, whatever the board's number, since the scratch document holds
    // just this one section.
    if (WriteBoardSection(scratch, "GPIB0", &record) != 0) return "a value is out of the writer's range";
    tBoardConfig back;
    if (ReadBoardSection(scratch, "GPIB0", &back) != 0)
        return "a network board (BoardType or CompatibleType 0xD0 or 0xD9) needs URL; without it the section "
               "reads as absent";
    std::string problem = differences(recordTexts(boardSectionKeys(), &record), recordTexts(boardSectionKeys(), &back));
    // The hint is added when neither type is a network type, the case in which a URL that was set
    // would be lost.
    if (!problem.empty() && !isNetworkBoardType(record.boardType) && !isNetworkBoardType(record.compatibleType))
        problem += " (URL and the Cached- keys are read only for network board types 0xD0 and 0xD9)";
    return problem;
}

std::string deviceReadBackProblem(uint8_t device, const tDeviceConfig& record) {
    GpibIniInstance scratch(iniCreate());
    if (!scratch.document) return "out of memory";
    // Unlike the board's fixed section name, the device number is passed to both writer and
    // reader, and must be the same for both.
    if (WriteDeviceSection(scratch, device, &record) != 0) return "a value is out of the writer's range";
    tDeviceConfig back;
    if (ReadDeviceSection(scratch, device, &back) != 0) return "the section would not read back";
    return differences(recordTexts(deviceSectionKeys(), &record), recordTexts(deviceSectionKeys(), &back));
}
