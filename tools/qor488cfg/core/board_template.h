// Board templates: sections of any name in a file of the user's choice.
#ifndef QOR488CFG_CORE_BOARD_TEMPLATE_H
#define QOR488CFG_CORE_BOARD_TEMPLATE_H

#include "qor488config.h"

#include <string>
#include <vector>

// Why the file cannot hold a section of this name: the reader would end
// the name at a bracket or a line end, and trims blanks around it.
std::string sectionNameProblem(const std::string& name);

// Why `file` cannot be used as a template file for reading (get) or
// writing (set), or empty: it must be no folder, exist unless it is to be
// written, and be neither gpib.ini nor the lock's file under any name.
std::string templateFileProblem(const std::string& file, bool forWriting);

// The edits applied to the record, if it then reads back as written;
// false with the reason, which names the section.
bool templateEdits(const std::string& section, const std::vector<std::string>& edits, tBoardConfig& record,
                   std::string& error);

void printTemplate(bool json, const std::string& section, const tBoardConfig& record);

#endif
