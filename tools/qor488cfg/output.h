// Human and JSON output of the tool.
#ifndef QOR488CFG_OUTPUT_H
#define QOR488CFG_OUTPUT_H

#include "record_keys.h"

#include <string>
#include <vector>

std::string jsonString(const std::string& text);
// {"KEY": "VALUE", ...}
std::string jsonObject(const KeyTexts& texts);

// Rows of cells, each column as wide as its widest cell.
void printTable(const std::vector<std::vector<std::string>>& rows);
// KEY  VALUE lines under a title such as "[GPIB0]".
void printRecord(const std::string& title, const KeyTexts& texts);

#endif
