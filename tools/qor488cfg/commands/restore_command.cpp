// restore board N: the record [BACKUPGPIBn] holds, back into [GPIBn].
#include <cstdio>

#include "core/change_set.h"
#include "commands/commands.h"
#include "core/record_keys.h"

// Restores a board's working record from its backup, handling lock and change set itself. The lock
// is declared before the change set, so it is destroyed after it and still covers its cleanup.
// start() has to succeed before the records are read. A missing backup ends with an error, and
// equal records end with a message and no save, unless the working section is absent, which is
// always written. Otherwise saveBoard takes the backup record, with its index set to this board,
// and finish() gives the exit code.
int restoreBoard(Library& library, const Options& options) {
    const uint8_t n = static_cast<uint8_t>(options.board);
    const std::string working = "[GPIB" + std::to_string(n) + "]", backup = "[BACKUPGPIB" + std::to_string(n) + "]";
    ConfigurationLock lock(library, options.timeoutMs);
    if (!lock.held()) return lock.refusal();
    ChangeSet changes(library, options.dryRun);
    if (int code = changes.start()) return code;
    int32_t status = 0;
    tBoardConfig saved, current;
    if (loadState(library, n, QOR488CONFIG_SELECT_BACKUP, saved, status) == "absent") {
        std::fprintf(stderr, "qor488cfg: %s is absent or incomplete: there is no backup to restore\n", backup.c_str());
        return kExitLibraryError;
    }
    if (status != 0) return reportStatus("load " + backup, status);
    std::string state = loadState(library, n, QOR488CONFIG_SELECT_WORKING, current, status);
    if (status != 0) return reportStatus("load " + working, status);
    if (state != "absent" && recordTexts(boardSectionKeys(), &saved) == recordTexts(boardSectionKeys(), &current)) {
        std::printf("%s already holds what %s holds; nothing changed\n", working.c_str(), backup.c_str());
        return kExitOk;
    }
    saved.boardIndex = n;
    status = changes.saveBoard(saved, QOR488CONFIG_SELECT_WORKING);
    if (status != 0) return reportStatus("save " + working, status);
    return changes.finish();
}
