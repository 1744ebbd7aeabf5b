// Records as KEY=VALUE texts and back, through the library's key tables
// and text forms, so the tool shows and accepts exactly what the file
// holds and the section writers accept.
#ifndef QOR488CFG_RECORD_KEYS_H
#define QOR488CFG_RECORD_KEYS_H

#include "records/section_fields.h"

#include <string>
#include <utility>
#include <vector>

using KeyTexts = std::vector<std::pair<std::string, std::string>>;

// One key's text in the record.
std::string fieldText(const FieldKey& field, const void* record);
std::string keyText(const TextKey& key, const void* record);

// Every key of the record with its text, in the order the writer puts them.
KeyTexts recordTexts(const SectionKeys& keys, const void* record);

// Why `text` would not store what it seems to say under `field` (it reads
// as another value, or the value is out of the writer's range); empty
// when it is fine.
std::string valueProblem(const FieldKey& field, const std::string& text);

// Applies "KEY=VALUE" edits to the record; false with a message naming the
// key when one is unknown or invalid (the record is then unchanged).
bool applyEdits(const SectionKeys& keys, const std::vector<std::string>& edits, void* record, size_t recordSize,
                std::string& error);

bool sameName(const std::string& a, const char* b);

// The key of that name (case as the file's readers fold it), or null.
const FieldKey* findField(const SectionKeys& keys, const std::string& name);
const TextKey* findText(const SectionKeys& keys, const std::string& name);

#endif
