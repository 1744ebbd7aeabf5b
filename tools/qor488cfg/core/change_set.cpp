#include "core/change_set.h"

#include <cstdio>

#include "cli/errors.h"
#include "core/section_text.h"
#include "core/file_bytes.h"
#include "records/board_record.h"
#include "records/board_section.h"
#include "records/device_section.h"
#include "store/gpib_ini_location.h"
#include "os/tool_os.h"
#include "core/unified_diff.h"

namespace {

// The writes the library's board save makes for the selector.
void writeBoard(GpibIniInstance& copy, const tBoardConfig& record, int32_t selector) {
    WriteBoardSection(copy, sectionText(SectionKind::Board, record.boardIndex).c_str(), &record);
    if (selector == QOR488CONFIG_SELECT_BOTH)
        WriteBoardSection(copy, sectionText(SectionKind::BackupBoard, record.boardIndex).c_str(), &record);
}

}  // namespace

ChangeSet::ChangeSet(Library& library, bool dryRun) : library_(library), dryRun_(dryRun) {}

ChangeSet::~ChangeSet() = default;

int ChangeSet::start() {
    if (!dryRun_) return kExitOk;
    char path[kMaxConfigPath + 1];
    if (!configurationFile(path)) {
        std::fprintf(stderr, "qor488cfg: the system gives no application-data folder\n");
        return kExitLibraryError;
    }
    path_ = path;
    std::string error;
    FILE* file = osOpenRegularFile(path_, error);
    if (!file) {
        std::fprintf(stderr, "qor488cfg: cannot read %s: %s\n", path, error.c_str());
        return kExitLibraryError;
    }
    bool read = readRest(file, before_);
    std::rewind(file);
    copy_ = std::make_unique<GpibIniInstance>(iniCreate());
    int32_t result = IniResultReadError;
    if (read) result = copy_->document ? iniLoadStream(copy_->document, file) : IniResultNoMemory;
    std::fclose(file);
    if (result != 0) {
        std::fprintf(stderr, "qor488cfg: cannot parse %s (engine result %d)\n", path, result);
        return kExitLibraryError;
    }
    return kExitOk;
}

int32_t ChangeSet::saveBoard(const tBoardConfig& record, int32_t selector) {
    int32_t status = 0;
    library_.saveBoard(&record, selector, &status);
    if (status != 0) return status;
    changed_ = true;
    if (copy_) writeBoard(*copy_, record, selector);
    return status;
}

int32_t ChangeSet::removeBoard(uint8_t board, int32_t selector) {
    int32_t status = 0;
    library_.removeBoard(board, selector, &status);
    if (status != 0) return status;
    changed_ = true;
    if (!copy_) return status;
    // What the library stores for a removed board: the full defaults.
    tBoardConfig record;
    boardFullDefault(&record);
    record.boardIndex = board;
    writeBoard(*copy_, record, selector);
    return status;
}

int32_t ChangeSet::setDevice(uint8_t device, const tDeviceConfig& record) {
    int32_t status = 0;
    library_.setDevice(device, &record, &status);
    if (status != 0) return status;
    changed_ = true;
    if (copy_) WriteDeviceSection(*copy_, device, &record);
    return status;
}

int ChangeSet::commit() {
    int32_t status = 0;
    library_.commitChanges(&status);
    if (status == 0) return kExitOk;
    // On a shared machine the usual cause is an account outside the
    // configuration group: say who may commit.
    char folder[kMaxConfigPath + 1];
    return reportStatus("commit", status, configurationFolder(folder) ? osWhyNotWritable(folder) : "");
}

int ChangeSet::finish() {
    if (!dryRun_) return changed_ ? commit() : kExitOk;
    if (!changed_) {
        std::fprintf(stderr, "dry run: gpib.ini would not change\n");
        return kExitOk;
    }
    FILE* file = osPrivateTemporary();
    int32_t result = file ? iniWriteStream(copy_->document, file) : IniResultOpenOutputFailed;
    std::string after;
    if (result == 0) {
        std::rewind(file);
        if (!readRest(file, after)) result = IniResultReadError;
    }
    if (file) std::fclose(file);
    if (result != 0) {
        std::fprintf(stderr, "qor488cfg: cannot write the would-be gpib.ini to a temporary file (engine result %d)\n",
                     result);
        return kExitLibraryError;
    }
    std::string diff = unifiedDiff(before_, after, path_, path_ + " (after the change)");
    if (!diff.empty())
        std::printf("%s", diff.c_str());
    else
        std::fprintf(stderr, "dry run: no line of gpib.ini would change%s\n",
                     before_ == after ? "" : " (only its line ends)");
    std::fprintf(stderr, "dry run: nothing was written\n");
    return kExitOk;
}
