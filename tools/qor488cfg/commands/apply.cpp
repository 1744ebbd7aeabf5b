// apply FILE (- for standard input): makes the station's configuration what an exported document
// says, in one lock and one commit; a document it already matches changes
// nothing and is not committed, so gpib.ini stays byte for byte as it was.
//
// Boards: with a "boards" list, the configured boards become exactly the
// listed ones (a configured board the list lacks is removed, as `remove
// board` does), so that every station of a lab ends up alike. A document
// without "boards" leaves the boards alone. Devices: the listed templates
// are set; the library cannot remove a template, so the others stay.
#include <cstdio>
#include <set>

#include "cli/errors.h"
#include "cli/operands.h"
#include "commands/command_setups.h"
#include "core/board_state.h"
#include "core/file_bytes.h"
#include "core/lab_document.h"
#include "core/section_text.h"
#include "core/station_bytes.h"
#include "core/output_writer.h"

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
            step(section + " and its backup (removed: the document does not list the board)",
                 {section, bracketed(SectionKind::BackupBoard, static_cast<unsigned>(n))});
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
        step(section, {section});
        return kExitOk;
    }

    std::vector<std::string> steps;

private:
    // A step is listed once for the sections it changes: a board whose
    // backup and working section are written together, then its working
    // section again, is one change to the reader.
    void step(const std::string& text, const std::vector<std::string>& sections) {
        bool fresh = false;
        for (const std::string& section : sections) fresh |= listed_.insert(section).second;
        if (fresh) steps.push_back(text);
    }

    int save(const tBoardConfig& record, int32_t selector, SectionKind kind) {
        std::string section = bracketed(kind, record.boardIndex);
        int32_t status = changes_.saveBoard(record, selector);
        if (status != 0) return reportStatus("save " + section, status);
        std::string working = bracketed(SectionKind::Board, record.boardIndex);
        if (selector == QOR488CONFIG_SELECT_BOTH)
            step(section + " and " + working, {section, working});
        else
            step(section, {section});
        return kExitOk;
    }

    Library& library_;
    ChangeSet& changes_;
    std::set<std::string> listed_;
};

class Apply final : public Command {
public:
    explicit Apply(CLI::App& node) {
        node.add_option("FILE", path_, "a document of export (-: standard input)")->type_name("")->required();
        node.add_flag("--check", checkOnly_, "only report what would change: exit 6 if anything would");
        commitFlags(node, commit_);
    }

    Needs needs() const override { return Needs::ChangeSet; }
    CommitOptions commitOptions() const override {
        CommitOptions options = commit_;
        options.reportOnly = checkOnly_ && !commit_.dryRun;
        return options;
    }

    // The whole document is read and checked before the lock is taken.
    int prepare() override {
        std::string text, error;
        if (!readUserFile(path_, kLargestLabDocument, text, error))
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
            printLine("the configuration already matches " + path_ + "; nothing changed");
            return kExitOk;
        }
        bool writes = !checkOnly_ && !commit_.dryRun;
        // What changed is told once the commit has made it so.
        int code = writes ? changes.finish() : kExitOk;
        if (code != kExitOk) return code;
        for (const std::string& step : plan.steps)
            printLine((writes ? "changed: " : "would change: ") + step);
        if (checkOnly_) {
            if (commit_.dryRun) changes.finish();
            return kExitWouldChange;
        }
        return writes ? kExitOk : changes.finish();
    }

private:
    std::string path_;
    bool checkOnly_ = false;
    CommitOptions commit_;
    LabDocument document_;
};

}  // namespace

void setupApply(CommandRegistry& registry) {
    registry.add<Apply>(registry.app(), "apply", "make the configuration what an exported FILE says, in one commit");
}
