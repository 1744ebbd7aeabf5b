/*
 * Moves values between section keys and record fields described by an offset, a width and a text
 * form. SectionReader finds a key, decodes its text and stores the value; writeFieldKey goes the
 * other way and checks the range first.
 */
#include "records/section_fields.h"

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

bool writeFieldKey(IniDocument* doc, const char* section, const FieldKey& field, const void* record) {
    uint32_t value = fieldValue(record, field);
    // Refused before the document is touched: a PAD of 31 fails against 0 to 30 and the stored key
    // stays as it was.
    if (!field.range.contains(value)) return false;
    char text[kTextFormSize];
    writeTextForm(field.form, value, text);
    return iniPutString(doc, section, field.key, text) == 1;
}

bool fieldTakesValue(const FieldKey& field, uint32_t value) {
    char text[kTextFormSize];
    writeTextForm(field.form, value, text);
    // The range alone isn't enough, since a text form may map several values to one text.
    return field.range.contains(value) && readTextForm(field.form, text) == value;
}
