/*
 * Checks, edits and prints board templates for the template commands. The two problem functions
 * return a reason, or an empty string when there is none, and are meant to run before the library
 * opens the file. templateEdits then changes a record the caller has already filled, and
 * printTemplate shows one as JSON or as key texts.
 */
#include "core/board_template.h"

#include "core/output.h"
#include "core/record_readback.h"
#include "os/tool_os.h"

#include "platform/file_identity.h"
#include "store/gpib_ini_location.h"
#include "core/output_writer.h"

std::string sectionNameProblem(const std::string& name) {
    if (name.empty()) return "a section name cannot be empty";
    if (name.find_first_of("[]\r\n") != std::string::npos)
        return "section name \"" + name + "\" holds a bracket or a line end, which the file cannot hold";
    // front and back need a character, which the empty test above ensures. Blanks inside a name
    // pass, as in "my board".
    if (name.front() == ' ' || name.front() == '\t' || name.back() == ' ' || name.back() == '\t')
        return "section name \"" + name + "\" begins or ends with a blank, which the reader drops";
    return "";
}

std::string templateFileProblem(const std::string& file, bool forWriting) {
    std::string problem = osTemplateFileProblem(file, forWriting);
    if (!problem.empty()) return problem;
    // Writing gpib.ini as a template would bypass the lock and the
    // commit's checks; the lock's file is no configuration at all.
    char folder[kMaxConfigPath + 1], configuration[kMaxConfigPath + 1];
    // With no known configuration path there is nothing to compare the file with.
    if (!configurationFolder(folder) || !configurationFile(configuration)) return "";
    if (platSameFile(file.c_str(), configuration))
        return file + " is gpib.ini itself (" + configuration +
               "), which is no template file: show, set and apply change its sections";
    // An empty lock file name leaves lockFile empty, which skips the comparison.
    std::string lockFile = osLockFileName().empty() ? "" : std::string(folder) + "/" + osLockFileName();
    if (!lockFile.empty() && platSameFile(file.c_str(), lockFile.c_str()))
        return file + " is the configuration lock's file (" + lockFile + "), which is no template file";
    return "";
}

bool templateEdits(const std::string& section, const std::vector<std::string>& edits, tBoardConfig& record,
                   std::string& error) {
    if (!applyEdits(boardSectionKeys(), edits, &record, sizeof record, error)) return false;
    // The edits are already in the record here, so after a false result the caller must not store
    // it.
    error = boardReadBackProblem(record);
    if (error.empty()) return true;
    error = "[" + section + "]: " + error;
    return false;
}

void printTemplate(bool json, const std::string& section, const tBoardConfig& record) {
    if (json)
        printJson("{\"schema\": " + std::to_string(kJsonSchema) + ", \"section\": " + jsonString(section) +
                  ", \"keys\": " + recordJson(boardSectionKeys(), &record) + "}");
    else
        printRecord("[" + section + "]", recordTexts(boardSectionKeys(), &record));
}
