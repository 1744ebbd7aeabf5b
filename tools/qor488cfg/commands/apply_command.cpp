// apply FILE: makes the station's configuration what an exported document
// says, in one lock and one commit; a document it already matches changes
// nothing and is not committed, so gpib.ini stays byte for byte as it was.
//
// Boards: with a "boards" list, the configured boards become exactly the
// listed ones (a configured board the list lacks is removed, as `remove
// board` does), so that every station of a lab ends up alike. A document
// without "boards" leaves the boards alone. Devices: the listed templates
// are set; the library cannot remove a template, so the others stay.
#include <cstdio>

#include "core/change_set.h"
#include "commands/commands.h"
#include "core/file_bytes.h"
#include "core/lab_document.h"
#include "core/record_keys.h"

namespace {

bool sameBoard(const tBoardConfig& a, const tBoardConfig& b) {
    return recordTexts(boardSectionKeys(), &a) == recordTexts(boardSectionKeys(), &b);
}

class Plan {
public:
    Plan(Library& library, ChangeSet& changes) : library_(library), changes_(changes) {}

    // Each step reports a failure of the library and returns its exit code.
    int board(const LabBoard& wanted) {
        const uint8_t n = wanted.board;
        tBoardConfig current;
        int32_t status = 0;
        std::string state = loadState(library_, n, QOR488CONFIG_SELECT_WORKING, current, status);
        if (status != 0) return reportStatus("load [GPIB" + std::to_string(n) + "]", status);
        bool workingDiffers = state == "absent" || !sameBoard(current, wanted.working);
        if (wanted.hasBackup) {
            state = loadState(library_, n, QOR488CONFIG_SELECT_BACKUP, current, status);
            if (status != 0) return reportStatus("load [BACKUPGPIB" + std::to_string(n) + "]", status);
            if (state == "absent" || !sameBoard(current, wanted.backup)) {
                // The backup is written only together with the working section.
                if (int code = save(wanted.backup, QOR488CONFIG_SELECT_BOTH, "[BACKUPGPIB")) return code;
                workingDiffers = !sameBoard(wanted.backup, wanted.working);
            }
        }
        return workingDiffers ? save(wanted.working, QOR488CONFIG_SELECT_WORKING, "[GPIB") : kExitOk;
    }

    int removeUnlisted(const LabDocument& document) {
        for (int n = 0; n < QOR488CONFIG_BOARD_COUNT; ++n) {
            bool listed = false;
            for (const LabBoard& b : document.boards) listed |= b.board == n;
            tBoardConfig current;
            int32_t status = 0;
            std::string section = "[GPIB" + std::to_string(n) + "]";
            std::string state =
                loadState(library_, static_cast<uint8_t>(n), QOR488CONFIG_SELECT_WORKING, current, status);
            if (status != 0) return reportStatus("load " + section, status);
            if (listed || state != "configured") continue;
            status = changes_.removeBoard(static_cast<uint8_t>(n), QOR488CONFIG_SELECT_BOTH);
            if (status != 0) return reportStatus("remove board " + std::to_string(n), status);
            steps.push_back(section + " and its backup (removed: the document does not list the board)");
        }
        return kExitOk;
    }

    int device(const LabDevice& wanted) {
        tDeviceConfig current;
        int32_t status = 0;
        library_.deviceById(wanted.device, &current, &status);
        bool same = recordTexts(deviceSectionKeys(), &current) == recordTexts(deviceSectionKeys(), &wanted.record);
        // The template readers give -1 for a missing or incomplete section, which the set then fills.
        if (status == 0 && same) return kExitOk;
        status = changes_.setDevice(wanted.device, wanted.record);
        std::string section = "[DEV" + std::to_string(wanted.device) + "]";
        if (status != 0) return reportStatus("set " + section, status);
        steps.push_back(section);
        return kExitOk;
    }

    std::vector<std::string> steps;

private:
    int save(const tBoardConfig& record, int32_t selector, const char* prefix) {
        std::string section = prefix + std::to_string(record.boardIndex) + "]";
        int32_t status = changes_.saveBoard(record, selector);
        if (status != 0) return reportStatus("save " + section, status);
        steps.push_back(selector == QOR488CONFIG_SELECT_BOTH
                            ? section + " and [GPIB" + std::to_string(record.boardIndex) + "]"
                            : section);
        return kExitOk;
    }

    Library& library_;
    ChangeSet& changes_;
};

}  // namespace

int applyConfiguration(Library& library, const Options& options) {
    const std::string& path = options.file;
    std::string text, error;
    if (!readRegularFile(path, text, error)) return fail(kExitNoFile, "cannot read " + path + ": " + error);
    LabDocument document;
    if (!readLabDocument(text, document, error)) return refuseEdit(path + ": " + error);

    ConfigurationLock lock(library, options.timeoutMs);
    if (!lock.held()) return lock.refusal();
    ChangeSet changes(library, options.dryRun);
    if (int code = changes.start()) return code;
    Plan plan(library, changes);
    for (const LabBoard& board : document.boards)
        if (int code = plan.board(board)) return code;
    if (document.hasBoards)
        if (int code = plan.removeUnlisted(document)) return code;
    for (const LabDevice& device : document.devices)
        if (int code = plan.device(device)) return code;

    if (plan.steps.empty()) {
        std::printf("the configuration already matches %s; nothing changed\n", path.c_str());
        return kExitOk;
    }
    bool writes = !options.applyCheck && !options.dryRun;
    for (const std::string& step : plan.steps)
        std::printf("%s %s\n", writes ? "changed:" : "would change:", step.c_str());
    if (options.applyCheck) {
        if (options.dryRun) changes.finish();
        return kExitWouldChange;
    }
    return changes.finish();
}
