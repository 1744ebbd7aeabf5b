// export: the station's configuration as one document that apply takes.
#include <cstdio>

#include "commands/commands.h"
#include "core/lab_document.h"

namespace {

// Loads the boards and templates and prints them as one JSON document, boards first.
// exportConfiguration takes the lock itself and keeps it until it returns, so all the records come
// from the same locked stretch. Text is collected in `out` and printed only at the end, which
// keeps stdout empty when a board fails to load.
std::string boardKeys(const tBoardConfig& record) {
    return labKeysJson(boardSectionKeys(), recordTexts(boardSectionKeys(), &record));
}

}  // namespace

int exportConfiguration(Library& library, const Options& options) {
    // Equal flags, both set or both clear, select both parts.
    bool both = options.boards == options.devices;
    ConfigurationLock lock(library, options.timeoutMs);
    // Without the lock nothing is read, and the refusal's code becomes the exit code.
    if (!lock.held()) return lock.refusal();
    std::string out = "{\"schema\": " + std::to_string(kLabSchema);
    int32_t status = 0;
    if (both || options.boards) {
        std::string list;
        for (int n = 0; n < QOR488CONFIG_BOARD_COUNT; ++n) {
            tBoardConfig working, backup;
            uint8_t board = static_cast<uint8_t>(n);
            std::string state = loadState(library, board, QOR488CONFIG_SELECT_WORKING, working, status);
            if (status != 0) return reportStatus("load board " + std::to_string(n), status);
            if (state != "configured") continue;
            std::string backupState = loadState(library, board, QOR488CONFIG_SELECT_BACKUP, backup, status);
            if (status != 0) return reportStatus("load backup of board " + std::to_string(n), status);
            // The first entry gets only a line break and later ones a comma before it, which
            // leaves no trailing comma in the array.
            list += std::string(list.empty() ? "\n  " : ",\n  ") + "{\"board\": " + std::to_string(n) +
                    ",\n   \"working\": " + boardKeys(working) +
                    ",\n   \"backup\": " + (backupState == "absent" ? "null" : boardKeys(backup)) + "}";
        }
        out += ",\n \"boards\": [" + list + "]";
    }
    if (both || options.devices) {
        std::string list;
        for (uint8_t n = 1; n <= 32; ++n) {
            tDeviceConfig record;
            // The variable is shared by the whole function, so it is cleared to let the test after
            // the load see this template's result alone.
            status = 0;
            library.deviceById(n, &record, &status);
            // A missing or incomplete template is not part of the configuration.
            if (status != 0) continue;
            list += std::string(list.empty() ? "\n  " : ",\n  ") + "{\"device\": " + std::to_string(n) +
                    ", \"keys\": " + labKeysJson(deviceSectionKeys(), recordTexts(deviceSectionKeys(), &record)) + "}";
        }
        out += ",\n \"devices\": [" + list + "]";
    }
    std::printf("%s}\n", out.c_str());
    return kExitOk;
}
