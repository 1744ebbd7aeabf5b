// Human and JSON output of the tool.
#ifndef QOR488CFG_OUTPUT_H
#define QOR488CFG_OUTPUT_H

#include "core/display_text.h"
#include "core/json.h"
#include "core/record_keys.h"

#include <string>
#include <vector>

// The version of the JSON documents the tool prints; it changes only when
// a member changes meaning or goes away.
constexpr int kJsonSchema = 1;

// {"KEY": VALUE, ...}: keys of plain decimal form (PAD) as numbers, the
// rest as the text the file holds, in every command's output alike.
std::string recordJson(const SectionKeys& keys, const void* record);

// A key's text as JSON: a number for keys of plain decimal form, as in
// recordJson, else a string.
std::string keyTextJson(const SectionKeys& keys, const std::string& key, const std::string& text);

// get: the value of the key `name` alone, or with --json
// {"schema", "section", "key", "value"}; kExitBadValue when the section
// holds no such key.
int printKey(bool json, const std::string& name, const std::string& section, const SectionKeys& keys,
             const void* record);

// Rows of cells shown with displayText, each column as wide as its widest cell.
void printTable(const std::vector<std::vector<std::string>>& rows);
// KEY  VALUE lines under a title such as "[GPIB0]".
void printRecord(const std::string& title, const KeyTexts& texts);

#endif
