#include "core/board_template.h"

#include "core/output.h"
#include "core/record_readback.h"

#include <cstdio>

std::string sectionNameProblem(const std::string& name) {
    if (name.empty()) return "a section name cannot be empty";
    if (name.find_first_of("[]\r\n") != std::string::npos)
        return "section name \"" + name + "\" holds a bracket or a line end, which the file cannot hold";
    if (name.front() == ' ' || name.front() == '\t' || name.back() == ' ' || name.back() == '\t')
        return "section name \"" + name + "\" begins or ends with a blank, which the reader drops";
    return "";
}

bool templateEdits(const std::string& section, const std::vector<std::string>& edits, tBoardConfig& record,
                   std::string& error) {
    if (!applyEdits(boardSectionKeys(), edits, &record, sizeof record, error)) return false;
    error = boardReadBackProblem(record);
    if (error.empty()) return true;
    error = "[" + section + "]: " + error;
    return false;
}

void printTemplate(bool json, const std::string& section, const tBoardConfig& record) {
    if (json)
        std::printf("{\"schema\": %d, \"section\": %s, \"keys\": %s}\n", kJsonSchema, jsonString(section).c_str(),
                    recordJson(boardSectionKeys(), &record).c_str());
    else
        printRecord("[" + section + "]", recordTexts(boardSectionKeys(), &record));
}
