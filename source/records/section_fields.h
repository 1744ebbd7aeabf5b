// A record field stored under one key: where it sits in the record, its
// text form and the range the writer accepts. Board and device sections
// both read and write their numeric keys through these two functions.
#ifndef QOR488CONFIG_RECORDS_SECTION_FIELDS_H
#define QOR488CONFIG_RECORDS_SECTION_FIELDS_H

#include "ini/ini.h"
#include "records/text_forms.h"

#include <cstddef>
#include <cstdint>

struct FieldRange {
    uint32_t low;
    uint32_t high;
    bool zeroAllowed;  // 0 is valid besides low..high ("None" for SAD)
    bool contains(uint32_t value) const { return (value >= low && value <= high) || (zeroAllowed && value == 0); }
};

constexpr FieldRange kAnyValue = {0, 0xFFFFFFFFu, true};
constexpr FieldRange kPadRange = {0, 30, true};
constexpr FieldRange kTimeCodeRange = {0, 17, true};
constexpr FieldRange kSadRange = {0x60, 0x7E, true};

struct FieldKey {
    const char* key;
    size_t offset;  // in the record
    size_t width;   // 1 or 4 bytes
    TextForm form;
    FieldRange range;
};

// A text field stored under one key.
struct TextKey {
    const char* key;
    size_t offset;
    size_t size;   // of the record field
    size_t limit;  // characters a reader takes
};

// The keys of one kind of section, for tools that show and edit records
// key by key with the same forms and ranges as the section writers.
struct SectionKeys {
    const FieldKey* const* fields;
    size_t fieldCount;
    const TextKey* texts;
    size_t textCount;
};

// Board sections: the numeric keys in write order, then "BoardName",
// "URL" and the cached network keys. Device sections: "Connect", the
// numeric keys, then "DeviceName".
SectionKeys boardSectionKeys();
SectionKeys deviceSectionKeys();

// Whether the section writer takes `value` for the key and a load gives
// it back as it was: the values a tool offers and a table lists (a yes/no
// of 2 is written "Yes" and read as 1, so it is not one of them).
bool fieldTakesValue(const FieldKey& field, uint32_t value);

// Reads keys of one section, looked up once.
class SectionReader {
public:
    SectionReader(IniDocument* doc, const char* section) : doc_(doc), section_(iniFindSection(doc, section)) {}
    // The key's decoded value (valid until the next get), or null when the
    // section or the key is missing.
    const char* get(const char* key);
    // The key's value cut to the readers' limit; false when it is missing.
    bool getLimitedText(const char* key, char (&text)[kReadLimit + 1]);
    // Reads the key into the record; false when it is missing.
    bool readField(const FieldKey& field, void* record);

private:
    const IniEntry* find(const char* key);

    IniDocument* doc_;
    IniSection* section_;
    size_t next_ = 0;  // keys are mostly read in their stored order
};

// The field's value in the record, and its store (1 or 4 bytes).
uint32_t fieldValue(const void* record, const FieldKey& field);
void setFieldValue(void* record, const FieldKey& field, uint32_t value);

// "0 to 30", "0 or 96 to 126": the values a range takes, for messages.
void writeRangeText(const FieldRange& range, char* text, size_t size);

// Writes the field; false, with a log line naming the section, the key and
// the value, when its value is out of range or the put fails.
bool writeFieldKey(IniDocument* doc, const char* section, const FieldKey& field, const void* record);

#endif
