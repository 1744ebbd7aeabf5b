// show device, set device, template get / set.
#include "change_set.h"
#include "commands.h"
#include "output.h"

#include <cstdio>
#include <cstring>

namespace {

void printDevice(const Options& options, const tDeviceConfig& record) {
    KeyTexts texts = recordTexts(deviceSectionKeys(), &record);
    if (options.json)
        std::printf("{\"device\": %u, \"keys\": %s}\n", record.deviceIndex, jsonObject(texts).c_str());
    else
        printRecord("[DEV" + std::to_string(record.deviceIndex) + "]", texts);
}

void printTemplate(const Options& options, const std::string& section, const tBoardConfig& record) {
    KeyTexts texts = recordTexts(boardSectionKeys(), &record);
    if (options.json)
        std::printf("{\"section\": %s, \"keys\": %s}\n", jsonString(section).c_str(), jsonObject(texts).c_str());
    else
        printRecord("[" + section + "]", texts);
}

bool isNumber(const std::string& text) {
    // The empty text is ruled out first, since find_first_not_of would find nothing wrong in it.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

int showDevice(Library& library, const Options& options) {
    if (options.words.size() != 3) return usageError("show device N|NAME");
    const std::string& which = options.words[2];
    long device = 0;
    // Runs before the lock is taken, so a bad number fails without waiting for it. Text made of
    // digits alone is read as an index: 7 means device 7, not a device named 7, and a number
    // refused here is not tried as a name.
    if (isNumber(which) && !numberOperand(which, 0, 32, "device", device)) return kExitUsage;
    ConfigurationLock lock(library, options.timeoutMs);
    if (!lock.held()) return lock.refusal();
    int32_t status = 0;
    tDeviceConfig record;
    // The cast to uint8_t loses nothing, as numberOperand was given 0 to 32 as the range.
    if (isNumber(which))
        library.deviceById(static_cast<uint8_t>(device), &record, &status);
    else
        library.deviceByName(which.c_str(), &record, &status);
    // The template readers give -1 for a missing or incomplete section.
    if (status != 0) return reportStatus("device " + which + " (absent or incomplete?)", status);
    printDevice(options, record);
    return kExitOk;
}

int setDevice(Library& library, const Options& options) {
    long device;
    if (options.words.size() < 4) return usageError("set device N KEY=VALUE...");
    if (!numberOperand(options.words[2], 0, 32, "device", device)) return kExitUsage;
    // Taken before the read and declared before changes, so the lock object outlives the change
    // set and spans reading, editing and writing.
    ConfigurationLock lock(library, options.timeoutMs);
    if (!lock.held()) return lock.refusal();
    int32_t status = 0;
    // A missing or incomplete section starts from the defaults it was read into.
    tDeviceConfig record;
    library.deviceById(static_cast<uint8_t>(device), &record, &status);
    // Forgets the read's status, so an absent section can still be set here, where showDevice
    // would report it.
    status = 0;
    std::string error;
    // The words before index 3 are set, device and N; the rest are the KEY=VALUE edits.
    std::vector<std::string> edits(options.words.begin() + 3, options.words.end());
    // The edits change the record in memory; a refused one ends the command before the change set
    // exists, so no part of the list is written.
    if (!applyEdits(deviceSectionKeys(), edits, &record, sizeof record, error)) return refuseEdit(error);
    ChangeSet changes(library, options.dryRun);
    if (int code = changes.start()) return code;
    status = changes.setDevice(static_cast<uint8_t>(device), record);
    if (status != 0) return reportStatus("set device", status);
    return changes.finish();
}

int boardTemplate(Library& library, const Options& options) {
    const std::vector<std::string>& w = options.words;
    // get takes exactly four words and set at least five, so a set without a KEY=VALUE is answered
    // with the usage text.
    bool get = w.size() == 4 && w[1] == "get";
    bool set = w.size() >= 5 && w[1] == "set";
    if (!get && !set) return usageError("template get SECTION FILE | template set SECTION FILE KEY=VALUE...");
    const std::string& section = w[2];
    const std::string& file = w[3];
    tBoardConfig record;
    int32_t status = 0;
    library.getBoardTemplate(section.c_str(), &record, file.c_str(), &status);
    // Both forms begin with the same read; get reports its failure, while set goes on and edits
    // the record.
    if (get) {
        if (status != 0) return reportStatus("template [" + section + "] in " + file + " (absent or incomplete?)", status);
        printTemplate(options, section, record);
        return kExitOk;
    }
    // A missing section starts from the defaults it was read into.
    status = 0;
    std::string error;
    std::vector<std::string> edits(w.begin() + 4, w.end());
    if (!applyEdits(boardSectionKeys(), edits, &record, sizeof record, error)) return refuseEdit(error);
    library.setBoardTemplate(section.c_str(), &record, file.c_str(), &status);
    return status == 0 ? kExitOk : reportStatus("template [" + section + "] in " + file, status);
}
