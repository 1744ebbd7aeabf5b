#include "records/section_fields.h"

#include <cstring>

bool getLimitedText(IniDocument* doc, const char* section, const char* key, char (&text)[kReadLimit + 1]) {
    const char* value = nullptr;
    if (iniGetString(doc, section, key, &value) != 1) return false;
    copyLimited(text, value, kReadLimit);
    return true;
}

void copyLimited(char* field, const char* text, size_t limit) {
    size_t length = 0;
    while (length < limit && text[length]) ++length;
    std::memcpy(field, text, length);
    field[length] = 0;
}

bool readFieldKey(IniDocument* doc, const char* section, const FieldKey& field, void* record) {
    char text[kReadLimit + 1];
    if (!getLimitedText(doc, section, field.key, text)) return false;
    uint32_t value = readTextForm(field.form, text);
    unsigned char* target = static_cast<unsigned char*>(record) + field.offset;
    if (field.width == 4) {
        std::memcpy(target, &value, 4);
    } else {
        *target = static_cast<unsigned char>(value);
    }
    return true;
}

bool writeFieldKey(IniDocument* doc, const char* section, const FieldKey& field, const void* record) {
    const unsigned char* source = static_cast<const unsigned char*>(record) + field.offset;
    uint32_t value = *source;
    if (field.width == 4) std::memcpy(&value, source, 4);
    if (!field.range.contains(value)) return false;
    char text[kTextFormSize];
    writeTextForm(field.form, value, text);
    return iniPutString(doc, section, field.key, text) == 1;
}
