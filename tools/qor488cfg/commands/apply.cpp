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

#include "cli/errors.h"
#include "cli/operands.h"
#include "commands/command_setups.h"
#include "core/board_state.h"
#include "core/file_bytes.h"
#include "core/lab_document.h"
#include "core/section_text.h"
#include "core/station_bytes.h"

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
        tBoardConfig current, working = wanted.working;
        int32_t status = 0;
        BoardState state = loadBoardState(library_, n, QOR488CONFIG_SELECT_WORKING, current, status);
        if (status != 0) return reportStatus("load " + bracketed(SectionKind::Board, n), status);
        keepStationBytes(boardSectionKeys(), &current, &working);
        bool workingDiffers = state == BoardState::Absent || !sameBoard(current, working);
        if (wanted.hasBackup) {
            tBoardConfig backup = wanted.backup;
            state = loadBoardState(library_, n, QOR488CONFIG_SELECT_BACKUP, current, status);
            if (status != 0) return reportStatus("load " + bracketed(SectionKind::BackupBoard, n), status);
            keepStationBytes(boardSectionKeys(), &current, &backup);
            if (state == BoardState::Absent || !sameBoard(current, backup)) {
                // The backup is written only together with the working section.
                if (int code = save(backup, QOR488CONFIG_SELECT_BOTH, SectionKind::BackupBoard)) return code;
                workingDiffers = !sameBoard(backup, working);
            }
        }
        return workingDiffers ? save(working, QOR488CONFIG_SELECT_WORKING, SectionKind::Board) : kExitOk;
    }

    int removeUnlisted(const LabDocument& document) {
        for (int n = 0; n <= kLastBoard; ++n) {
            bool listed = false;
            for (const LabBoard& b : document.boards) listed |= b.board == n;
            tBoardConfig current;
            int32_t status = 0;
            std::string section = bracketed(SectionKind::Board, static_cast<unsigned>(n));
            BoardState state =
                loadBoardState(library_, static_cast<uint8_t>(n), QOR488CONFIG_SELECT_WORKING, current, status);
            if (status != 0) return reportStatus("load " + section, status);
            if (listed || state != BoardState::Configured) continue;
            status = changes_.removeBoard(static_cast<uint8_t>(n), QOR488CONFIG_SELECT_BOTH);
            if (status != 0) return reportStatus("remove board " + std::to_string(n), status);
            steps.push_back(section + " and its backup (removed: the document does not list the board)");
        }
        return kExitOk;
    }

    int device(const LabDevice& wanted) {
        tDeviceConfig current = {};
        int32_t status = 0;
        library_.deviceById(wanted.device, &current, &status);
        tDeviceConfig record = wanted.record;
        keepStationBytes(deviceSectionKeys(), &current, &record);
        bool same = recordTexts(deviceSectionKeys(), &current) == recordTexts(deviceSectionKeys(), &record);
        // The template readers give -1 for a missing or incomplete section, which the set then fills.
        if (status == 0 && same) return kExitOk;
        status = changes_.setDevice(wanted.device, record);
        std::string section = bracketed(SectionKind::Device, wanted.device);
        if (status != 0) return reportStatus("set " + section, status);
        steps.push_back(section);
        return kExitOk;
    }

    std::vector<std::string> steps;

private:
    int save(const tBoardConfig& record, int32_t selector, SectionKind kind) {
        std::string section = bracketed(kind, record.boardIndex);
        int32_t status = changes_.saveBoard(record, selector);
        if (status != 0) return reportStatus("save " + section, status);
        steps.push_back(selector == QOR488CONFIG_SELECT_BOTH
                            ? section + " and " + bracketed(SectionKind::Board, record.boardIndex)
                            : section);
        return kExitOk;
    }

    Library& library_;
    ChangeSet& changes_;
};

class Apply final : public Command {
public:
    explicit Apply(CLI::App& node) {
        node.add_option("FILE", path_, "a document of export")->type_name("")->required();
        node.add_flag("--check", checkOnly_, "only report what would change: exit 6 if anything would");
        dryRunFlag(node, dryRun_);
    }

    Needs needs() const override { return Needs::ChangeSet; }
    bool dryRun() const override { return dryRun_; }

    // The whole document is read and checked before the lock is taken.
    int prepare() override {
        std::string text, error;
        if (!readRegularFile(path_, kLargestLabDocument, text, error))
            return fail(kExitNoFile, "cannot read " + path_ + ": " + error);
        if (!readLabDocument(text, document_, error)) return refuseEdit(path_ + ": " + error);
        return kExitOk;
    }

    int run(CommandContext& context) override {
        ChangeSet& changes = *context.changes;
        Plan plan(context.library, changes);
        for (const LabBoard& board : document_.boards)
            if (int code = plan.board(board)) return code;
        if (document_.hasBoards)
            if (int code = plan.removeUnlisted(document_)) return code;
        for (const LabDevice& device : document_.devices)
            if (int code = plan.device(device)) return code;

        if (plan.steps.empty()) {
            std::printf("the configuration already matches %s; nothing changed\n", path_.c_str());
            return kExitOk;
        }
        bool writes = !checkOnly_ && !dryRun_;
        for (const std::string& step : plan.steps)
            std::printf("%s %s\n", writes ? "changed:" : "would change:", step.c_str());
        if (checkOnly_) {
            if (dryRun_) changes.finish();
            return kExitWouldChange;
        }
        return changes.finish();
    }

private:
    std::string path_;
    bool checkOnly_ = false;
    bool dryRun_ = false;
    LabDocument document_;
};

}  // namespace

void setupApply(CommandRegistry& registry) {
    registry.add<Apply>(registry.app(), "apply", "make the configuration what an exported FILE says, in one commit");
}
