// export: the station's configuration as one document that apply takes.
#include "cli/errors.h"
#include "commands/command_setups.h"
#include "core/board_state.h"
#include "core/lab_document.h"
#include "core/output.h"

#include "records/section_names.h"
#include "core/output_writer.h"

namespace {

// Builds one JSON document with the configured boards, each with its working and backup record,
// and the device templates that load. Both lists are gathered as text under the lock that needs()
// asks for, and the document is printed in one call at the end, so a board that fails to load
// gives an exit code and no partial document. boardKeys renders a record through the board key
// table, the same way for both records.
std::string boardKeys(const tBoardConfig& record) { return recordJson(boardSectionKeys(), &record); }

class Export final : public Command {
public:
    explicit Export(CLI::App& node) {
        node.add_flag("--boards", boards_, "every configured board, working and backup record");
        node.add_flag("--devices", devices_, "every device template");
    }

    Needs needs() const override { return Needs::Lock; }

    int run(CommandContext& context) override {
        // Neither part named: both.
        bool both = boards_ == devices_;
        std::string out = "{\"schema\": " + std::to_string(kLabSchema);
        if (both || boards_) {
            std::string list;
            if (int code = boardList(context.library, list)) return code;
            out += ",\n \"boards\": [" + list + "]";
        }
        if (both || devices_) out += ",\n \"devices\": [" + deviceList(context.library) + "]";
        printJson(out + "}");
        return kExitOk;
    }

private:
    static int boardList(Library& library, std::string& list) {
        int32_t status = 0;
        for (int n = 0; n <= kLastBoard; ++n) {
            tBoardConfig working, backup;
            uint8_t board = static_cast<uint8_t>(n);
            BoardState state = loadBoardState(library, board, QOR488CONFIG_SELECT_WORKING, working, status);
            if (status != 0) return reportStatus("load board " + std::to_string(n), status);
            // The working record decides: a slot that is not configured is left out together with
            // its backup.
            if (state != BoardState::Configured) continue;
            BoardState backupState = loadBoardState(library, board, QOR488CONFIG_SELECT_BACKUP, backup, status);
            if (status != 0) return reportStatus("load backup of board " + std::to_string(n), status);
            // Only an Absent backup becomes null. One that is present but not configured still has
            // its keys written, so the two cases stay distinct in the document.
            list += std::string(list.empty() ? "\n  " : ",\n  ") + "{\"board\": " + std::to_string(n) +
                    ",\n   \"working\": " + boardKeys(working) +
                    ",\n   \"backup\": " + (backupState == BoardState::Absent ? "null" : boardKeys(backup)) + "}";
        }
        return kExitOk;
    }

    static std::string deviceList(Library& library) {
        std::string list;
        // Template numbers start at 1, while board numbers start at 0.
        for (uint8_t n = 1; n <= kLastDeviceTemplate; ++n) {
            tDeviceConfig record;
            int32_t status = 0;
            library.deviceById(n, &record, &status);
            // A missing or incomplete template is not part of the configuration.
            if (status != 0) continue;
            list += std::string(list.empty() ? "\n  " : ",\n  ") + "{\"device\": " + std::to_string(n) +
                    ", \"keys\": " + recordJson(deviceSectionKeys(), &record) + "}";
        }
        return list;
    }

    bool boards_ = false;
    bool devices_ = false;
};

}  // namespace

void setupExport(CommandRegistry& registry) {
    registry.add<Export>(registry.app(), "export",
                         "the configuration as one JSON document for apply (default: boards and devices)");
}
