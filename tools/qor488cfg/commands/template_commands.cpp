// show device, get device, set device, template get / set.
#include "core/change_set.h"
#include "commands/commands.h"
#include "core/output.h"
#include "core/record_readback.h"

#include "records/board_record.h"

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string deviceSection(const tDeviceConfig& record) { return "DEV" + std::to_string(record.deviceIndex); }

bool isNumber(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The template readers give -1 for a missing or incomplete section.
bool isAbsent(int32_t status) { return status == -1 || status == QOR488CONFIG_ERROR_GENERAL; }

// The device template named by number or DeviceName; the exit code when
// it is not there (reported).
int loadDevice(Library& library, const std::string& which, tDeviceConfig& record) {
    int32_t status = 0;
    if (isNumber(which))
        library.deviceById(static_cast<uint8_t>(std::stoi(which)), &record, &status);
    else
        library.deviceByName(which.c_str(), &record, &status);
    if (isAbsent(status))
        return fail(kExitLibraryError,
                    isNumber(which) ? "[DEV" + which + "] is absent or lacks a key the library needs"
                                    : "no device template has DeviceName " + which,
                    status);
    return status == 0 ? kExitOk : reportStatus("device " + which, status);
}

// Why the file cannot hold a section of this name: the reader would end
// the name at a bracket or a line end, and trims blanks around it.
std::string sectionNameProblem(const std::string& name) {
    if (name.empty()) return "a section name cannot be empty";
    if (name.find_first_of("[]\r\n") != std::string::npos)
        return "section name \"" + name + "\" holds a bracket or a line end, which the file cannot hold";
    if (name.front() == ' ' || name.front() == '\t' || name.back() == ' ' || name.back() == '\t')
        return "section name \"" + name + "\" begins or ends with a blank, which the reader drops";
    return "";
}

// The template file's problem for reading (get) or writing (set), or
// empty: the library gives one status for all of them.
std::string templateFileProblem(const std::string& file, bool forWriting) {
    std::error_code error;
    fs::path path(file);
    fs::file_status status = fs::status(path, error);
    if (fs::is_directory(status)) return file + " is a folder, not a template file";
    if (fs::exists(status)) return "";
    if (!forWriting) return "template file " + file + " does not exist";
    fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    if (!fs::is_directory(folder, error)) return "the folder " + folder.string() + " of " + file + " does not exist";
    return "";
}

// The edits applied to the record, if it then reads back as written.
bool templateEdits(const Options& options, tBoardConfig& record, std::string& error) {
    if (!applyEdits(boardSectionKeys(), options.edits, &record, sizeof record, error)) return false;
    error = boardReadBackProblem(record);
    if (error.empty()) return true;
    error = "[" + options.section + "]: " + error;
    return false;
}

void printTemplate(const Options& options, const tBoardConfig& record) {
    if (options.json)
        std::printf("{\"schema\": %d, \"section\": %s, \"keys\": %s}\n", kJsonSchema, jsonString(options.section).c_str(),
                    recordJson(boardSectionKeys(), &record).c_str());
    else
        printRecord("[" + options.section + "]", recordTexts(boardSectionKeys(), &record));
}

}  // namespace

int showDevice(Library& library, const Options& options) {
    ConfigurationLock lock(library, options.timeoutMs);
    if (!lock.held()) return lock.refusal();
    tDeviceConfig record;
    if (int failed = loadDevice(library, options.device, record)) return failed;
    if (options.json)
        std::printf("{\"schema\": %d, \"device\": %u, \"keys\": %s}\n", kJsonSchema, record.deviceIndex,
                    recordJson(deviceSectionKeys(), &record).c_str());
    else
        printRecord("[" + deviceSection(record) + "]", recordTexts(deviceSectionKeys(), &record));
    return kExitOk;
}

int getDeviceKey(Library& library, const Options& options) {
    ConfigurationLock lock(library, options.timeoutMs);
    if (!lock.held()) return lock.refusal();
    tDeviceConfig record;
    if (int failed = loadDevice(library, options.device, record)) return failed;
    return printKey(options, deviceSection(record), deviceSectionKeys(), &record);
}

int setDevice(Library& library, const Options& options) {
    ConfigurationLock lock(library, options.timeoutMs);
    if (!lock.held()) return lock.refusal();
    int32_t status = 0;
    uint8_t device = static_cast<uint8_t>(std::stoi(options.device));
    // A missing or incomplete section starts from the defaults it was read into.
    tDeviceConfig record;
    library.deviceById(device, &record, &status);
    status = 0;
    std::string error;
    if (!applyEdits(deviceSectionKeys(), options.edits, &record, sizeof record, error)) return refuseEdit(error);
    error = deviceReadBackProblem(device, record);
    if (!error.empty()) return refuseEdit("[DEV" + options.device + "]: " + error);
    ChangeSet changes(library, options.dryRun);
    if (int code = changes.start()) return code;
    status = changes.setDevice(device, record);
    if (status != 0) return reportStatus("set device", status);
    return changes.finish();
}

int getTemplate(Library& library, const Options& options) {
    std::string problem = templateFileProblem(options.file, false);
    if (!problem.empty()) return fail(kExitNoFile, problem);
    tBoardConfig record;
    int32_t status = 0;
    library.getBoardTemplate(options.section.c_str(), &record, options.file.c_str(), &status);
    if (isAbsent(status))
        return fail(kExitLibraryError,
                    "[" + options.section + "] in " + options.file + " is absent or lacks a key the library needs",
                    status);
    if (status != 0) return reportStatus("template [" + options.section + "] in " + options.file, status);
    printTemplate(options, record);
    return kExitOk;
}

int setTemplate(Library& library, const Options& options) {
    std::string problem = sectionNameProblem(options.section);
    if (!problem.empty()) return refuseEdit(problem);
    problem = templateFileProblem(options.file, true);
    if (!problem.empty()) return fail(kExitNoFile, problem + "; nothing was written");
    tBoardConfig record;
    std::string error;
    // Reading a missing file creates it, so the edits are tried on the
    // defaults first: a refused edit leaves no file behind.
    std::error_code ignored;
    if (!fs::exists(options.file, ignored)) {
        boardReset(&record);
        if (!templateEdits(options, record, error)) return refuseEdit(error);
    }
    int32_t status = 0;
    // A missing section starts from the defaults it was read into.
    library.getBoardTemplate(options.section.c_str(), &record, options.file.c_str(), &status);
    status = 0;
    if (!templateEdits(options, record, error)) return refuseEdit(error);
    library.setBoardTemplate(options.section.c_str(), &record, options.file.c_str(), &status);
    return status == 0 ? kExitOk : reportStatus("template [" + options.section + "] in " + options.file, status);
}
