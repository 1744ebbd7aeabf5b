#include "records/section_fields.h"

#include "platform/plat_log.h"

#include <cstdio>
#include <cstring>

const IniEntry* SectionReader::find(const char* key) {
    if (!section_) return nullptr;
    size_t position = iniFindEntryFrom(section_, doc_->caseSensitive, key, next_);
    if (position == SIZE_MAX) return nullptr;
    // The next search starts behind this entry, which saves rescanning when keys are read in
    // stored order. A miss leaves the position unchanged.
    next_ = position + 1;
    return &section_->entries[position];
}

const char* SectionReader::get(const char* key) {
    const char* value = nullptr;
    if (iniGetEntryString(doc_, find(key), &value) != 1) return nullptr;
    return value;
}

bool SectionReader::getLimitedText(const char* key, char (&text)[kReadLimit + 1]) {
    return iniCopyEntryText(find(key), text, kReadLimit) == 1;
}

bool SectionReader::readField(const FieldKey& field, void* record) {
    char text[kReadLimit + 1];
    if (!getLimitedText(field.key, text)) return false;
    setFieldValue(record, field, readTextForm(field.form, text));
    return true;
}

uint32_t fieldValue(const void* record, const FieldKey& field) {
    const unsigned char* source = static_cast<const unsigned char*>(record) + field.offset;
    // A one-byte field widens to 32 bits with zeros above it. Wider ones go through memcpy, which
    // needs no alignment.
    uint32_t value = *source;
    if (field.width == 4) std::memcpy(&value, source, 4);
    return value;
}

void setFieldValue(void* record, const FieldKey& field, uint32_t value) {
    unsigned char* target = static_cast<unsigned char*>(record) + field.offset;
    if (field.width == 4) {
        std::memcpy(target, &value, 4);
    } else {
        *target = static_cast<unsigned char>(value);
    }
}

void writeRangeText(const FieldRange& range, char* text, size_t size) {
    std::snprintf(text, size, "%s%lu to %lu", range.zeroAllowed && range.low > 0 ? "0 or " : "",
                  static_cast<unsigned long>(range.low), static_cast<unsigned long>(range.high));
}

bool writeFieldKey(IniDocument* doc, const char* section, const FieldKey& field, const void* record) {
    uint32_t value = fieldValue(record, field);
    if (!field.range.contains(value)) {
        // The caller's record is refused by this one field: name it, so
        // that the failure says what to change.
        char range[48];
        writeRangeText(field.range, range, sizeof range);
        platLogEvent("records", "", 10, "", "[%s] %s: %lu is out of range (%s)\n", section, field.key,
                     static_cast<unsigned long>(value), range);
        return false;
    }
    char text[kTextFormSize];
    writeTextForm(field.form, value, text);
    int32_t put = iniPutString(doc, section, field.key, text);
    if (put == 1) return true;
    platLogEvent("records", "", 10, "", "[%s] %s: the value could not be stored (%s)\n", section, field.key,
                 put == IniResultNoMemory ? "out of memory" : "the section has no name");
    return false;
}

bool fieldTakesValue(const FieldKey& field, uint32_t value) {
    char text[kTextFormSize];
    writeTextForm(field.form, value, text);
    // The range alone isn't enough, since a text form may map several values to one text.
    return field.range.contains(value) && readTextForm(field.form, text) == value;
}
