/*
 * Puts a finding into one printable line, leaving out the line number, section or key it lacks.
 */
#include "check/check_findings.h"

std::string findingText(const std::string& path, const Finding& f) {
    std::string where = f.section.empty() ? "" : "[" + f.section + "]" + (f.key.empty() ? "" : " " + f.key) + ": ";
    std::string line = f.line > 0 ? std::to_string(f.line) + ":" : "";
    return path + ":" + line + " " + where + f.problem;
}
