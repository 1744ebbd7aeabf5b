#include "core/change_set.h"

#include <cstdio>

#include "check/check_findings.h"
#include "cli/errors.h"
#include "core/section_text.h"
#include "core/file_bytes.h"
#include "records/board_record.h"
#include "records/board_section.h"
#include "records/device_section.h"
#include "store/gpib_ini_location.h"
#include "os/tool_os.h"
#include "core/output_writer.h"
#include "core/unified_diff.h"

namespace {

// Back to the start of a stream read once already: a seek that fails
// would leave the next pass reading nothing, and a guard finding nothing.
bool fromTheStart(FILE* file) { return std::fseek(file, 0, SEEK_SET) == 0; }

// The document as the library's writer puts it in the file; false when
// no temporary could hold it.
bool written(IniDocument* doc, std::string& text) {
    FILE* file = osPrivateTemporary();
    int32_t result = file ? iniWriteStream(doc, file) : IniResultOpenOutputFailed;
    if (result == 0 && (!fromTheStart(file) || !readRest(file, text))) result = IniResultReadError;
    if (file) std::fclose(file);
    return result == 0;
}

// A section's name, keys and values, without how the writer quotes them:
// a value set again as it was reads back the same, whether or not the
// writer would now put it in quotes.
void appendContent(const IniSection* section, std::string& content) {
    content.append(section->name).append(1, '\n');
    for (size_t k = 0; k < section->entryCount; ++k)
        content.append(section->entries[k].key)
            .append(1, '\0')
            .append(section->entries[k].value ? section->entries[k].value : "")
            .append(1, '\n');
    content.append(1, '\0');
}

// The content of one section of the copy; absent, it has none, which no
// section that exists has (its name and terminator at least).
std::string sectionContent(IniDocument* doc, const std::string& name) {
    std::string content;
    if (const IniSection* section = iniFindSection(doc, name.c_str())) appendContent(section, content);
    return content;
}

// The first thing in the file that a commit would write otherwise, as
// `guard`; the engine's result of a failed read.
int32_t firstRewrite(FILE* file, IniDocument* doc, const std::string& path, std::string& guard) {
    Findings findings;
    if (!fromTheStart(file)) return IniResultReadError;
    if (int32_t result = checkLayout(file, doc, findings)) return result;
    const Finding* first = nullptr;
    for (const Finding& f : findings)
        if (f.rewrittenByCommit && (!first || f.line < first->line)) first = &f;
    if (first)
        guard = findingText(path, *first) +
                "; a commit writes the file as the library reads it, so this would be lost";
    return 0;
}

}  // namespace

ChangeSet::ChangeSet(Library& library, CommitOptions options) : library_(library), options_(options) {}

ChangeSet::~ChangeSet() = default;

int ChangeSet::start() {
    char path[kMaxConfigPath + 1];
    if (!configurationFile(path)) return fail(kExitLibraryError, kNoConfigurationFolder);
    path_ = path;
    if (options_.reportOnly) return kExitOk;
    std::string error;
    FILE* file = osOpenRegularFile(path_, error);
    if (!file) return fail(kExitLibraryError, "cannot read " + path_ + ": " + error);
    // Every pass over the file is checked: one that fails would let the
    // guard below pass what it never read. The bytes are kept only for a
    // diff: a commit's checks stream the file.
    BlankFile blank = BlankFile::No;
    uint64_t size = 0;
    int32_t result = blankStreamOf(file, &blank, &size) ? 0 : IniResultReadError;
    if (result == 0 && options_.dryRun)
        result = fromTheStart(file) && readRest(file, before_) ? 0 : IniResultReadError;
    copy_ = std::make_unique<GpibIniInstance>(iniCreate());
    if (result == 0 && !copy_->document) result = IniResultNoMemory;
    if (result == 0) result = fromTheStart(file) ? iniLoadStream(copy_->document, file) : IniResultReadError;
    if (result == 0) {
        if (blank != BlankFile::No)
            guard_ = findingText(path_, blankFileFinding(blank, size));
        else
            result = firstRewrite(file, copy_->document, path_, guard_);
    }
    std::fclose(file);
    if (result == IniResultReadError)
        return fail(kExitLibraryError, "cannot read " + path_ + ": a read failed; nothing was written");
    if (result != 0)
        return fail(kExitLibraryError, "cannot parse " + path_ + " (engine result " + std::to_string(result) + ")");
    return kExitOk;
}

int32_t ChangeSet::saveBoard(const tBoardConfig& record, int32_t selector) {
    int32_t status = 0;
    library_.saveBoard(&record, selector, &status);
    if (status == 0) writeBoard(record, selector);
    return status;
}

int32_t ChangeSet::removeBoard(uint8_t board, int32_t selector) {
    int32_t status = 0;
    library_.removeBoard(board, selector, &status);
    if (status != 0) return status;
    // What the library stores for a removed board: the full defaults.
    tBoardConfig record;
    boardFullDefault(&record);
    record.boardIndex = board;
    writeBoard(record, selector);
    return status;
}

int32_t ChangeSet::setDevice(uint8_t device, const tDeviceConfig& record) {
    int32_t status = 0;
    library_.setDevice(device, &record, &status);
    if (status == 0 && copy_) {
        touch(sectionText(SectionKind::Device, device));
        WriteDeviceSection(*copy_, device, &record);
    }
    return status;
}

void ChangeSet::writeBoard(const tBoardConfig& record, int32_t selector) {
    if (!copy_) return;
    std::string board = sectionText(SectionKind::Board, record.boardIndex);
    touch(board);
    WriteBoardSection(*copy_, board.c_str(), &record);
    if (selector != QOR488CONFIG_SELECT_BOTH) return;
    std::string backup = sectionText(SectionKind::BackupBoard, record.boardIndex);
    touch(backup);
    WriteBoardSection(*copy_, backup.c_str(), &record);
}

// Only the sections a write reaches can change: each one's content as
// read is kept before its first write, instead of the whole file's.
void ChangeSet::touch(const std::string& section) {
    for (const auto& kept : unchanged_)
        if (iniCompareNames(kept.first.c_str(), section.c_str()) == 0) return;
    unchanged_.emplace_back(section, sectionContent(copy_->document, section));
}

bool ChangeSet::changesNothing() const {
    for (const auto& kept : unchanged_)
        if (sectionContent(copy_->document, kept.first) != kept.second) return false;
    return true;
}

int ChangeSet::commit() {
    if (!guard_.empty() && !options_.force)
        return fail(kExitBadValue, guard_ +
                                       "; nothing was written (qor488cfg check lists every such line; --force "
                                       "commits anyway)");
    int32_t status = 0;
    library_.commitChanges(&status);
    if (status == 0) return kExitOk;
    std::string refusal = osCommitRefusal(osFolderOf(path_), path_);
    return refusal.empty() ? reportStatus("commit", status) : fail(kExitLibraryError, refusal, status);
}

int ChangeSet::finish() {
    if (changesNothing()) {
        reportNote(std::string(options_.dryRun ? "dry run: " : "") +
                   "gpib.ini already holds this; nothing was written");
        return kExitOk;
    }
    return options_.dryRun ? showDiff() : commit();
}

int ChangeSet::showDiff() {
    std::string after;
    if (!written(copy_->document, after))
        return fail(kExitLibraryError, "cannot write the would-be gpib.ini to a temporary file");
    std::string diff = unifiedDiff(before_, after, path_, path_ + " (after the change)");
    if (!diff.empty())
        printLines(diff);
    else
        reportNote(std::string("dry run: no line of gpib.ini would change") +
                   (before_ == after ? "" : " (only its line ends)"));
    if (!guard_.empty()) reportNote("dry run: a commit would be refused without --force: " + guard_);
    reportNote("dry run: nothing was written");
    return kExitOk;
}
