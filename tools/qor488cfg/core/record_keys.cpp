/*
 * Gives the texts of a record's keys and applies KEY=VALUE edits to it. The section's key tables
 * say where each value lies and in which form, so the untyped record pointer must point to the
 * kind of record the tables describe. An edit is split, its key looked up and its value checked
 * before anything is stored. A list of edits works on a copy, which replaces the record once the
 * last edit is accepted.
 */
#include "core/record_keys.h"

#include <cstring>

namespace {

std::string formText(TextForm form, uint32_t value) {
    char text[kTextFormSize];
    writeTextForm(form, value, text);
    return text;
}

// What a user may write for the field, for messages.
std::string acceptedTexts(const FieldKey& field) {
    switch (field.form) {
        case TextForm::YesNo:
            return "Yes or No";
        case TextForm::EosCompare:
            return "7-bit or 8-bit";
        case TextForm::HexByte:
            return "0x00 to 0xFF";
        case TextForm::HexSerial:
            return "0x00000000 to 0xFFFFFFFF";
        case TextForm::Timing:
            return "2usec, 500nsec or 350nsec";
        case TextForm::Connect:
            return "GPIB0 to GPIB255";
        case TextForm::TimeCode:
        case TextForm::ParallelPollTime: {
            // Code 0 has a different name in each form, so the loop starts at 1. It stops at the
            // field's upper limit or at 17, whichever is lower.
            std::string names = field.form == TextForm::TimeCode ? "None" : "Default";
            for (uint32_t code = 1; code <= field.range.high && code < 18; ++code)
                names += std::string(", ") + kTimeCodeNames[code];
            return names;
        }
        default:
            break;
    }
    // A field one byte wide cannot hold more than 255, so the message offers no higher limit even
    // if the range has one.
    uint32_t high = field.width == 1 && field.range.high > 255 ? 255 : field.range.high;
    std::string range = std::to_string(field.range.low) + " to " + std::to_string(high);
    if (field.form == TextForm::CableLength) return "Off or 1 to " + std::to_string(high);
    if (field.form == TextForm::SecondaryAddress) return "None or " + range;
    return range;
}

// Folds ASCII letters only, whatever the locale; other bytes stay as they are.
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool applyEdit(const SectionKeys& keys, const std::string& edit, void* record, std::string& error) {
    size_t equals = edit.find('=');
    // "PAD" and "=5" are refused here, while "PAD=" goes on with an empty value. "A=B=C" gives the
    // name "A" and the text "B=C".
    if (equals == std::string::npos || equals == 0) {
        error = "\"" + edit + "\" is not KEY=VALUE";
        return false;
    }
    std::string name = edit.substr(0, equals);
    std::string text = edit.substr(equals + 1);
    if (const FieldKey* field = findField(keys, name)) {
        error = valueProblem(*field, text);
        if (!error.empty()) {
            error = std::string(field->key) + ": " + error;
            return false;
        }
        setFieldValue(record, *field, readTextForm(field->form, text.c_str()));
        return true;
    }
    if (const TextKey* key = findText(keys, name)) {
        if (text.size() > key->limit) {
            error = std::string(key->key) + ": at most " + std::to_string(key->limit) + " characters";
            return false;
        }
        char* at = static_cast<char*>(record) + key->offset;
        // The whole field is cleared first, so that a short text leaves no tail of a longer one
        // behind it. The copy relies on the table keeping `limit` within `size`.
        std::memset(at, 0, key->size);
        std::memcpy(at, text.data(), text.size());
        return true;
    }
    error = "no key " + name + " in this kind of section";
    return false;
}

}  // namespace

bool sameName(const std::string& a, const char* b) { return upper(a) == upper(b); }

// The result points into the table and is not the caller's to free. The same entry comes back for
// each spelling of a name.
const TextKey* findText(const SectionKeys& keys, const std::string& name) {
    for (size_t i = 0; i < keys.textCount; ++i)
        if (sameName(name, keys.texts[i].key)) return &keys.texts[i];
    return nullptr;
}

const FieldKey* findField(const SectionKeys& keys, const std::string& name) {
    for (size_t i = 0; i < keys.fieldCount; ++i)
        if (sameName(name, keys.fields[i]->key)) return keys.fields[i];
    return nullptr;
}

std::string fieldText(const FieldKey& field, const void* record) { return formText(field.form, fieldValue(record, field)); }

std::string keyText(const TextKey& key, const void* record) {
    const char* at = static_cast<const char*>(record) + key.offset;
    // A text that fills its field has no terminating zero, so the length is bounded by the field's
    // size.
    return std::string(at, strnlen(at, key.size));
}

// The order is fixed by the tables, number fields before text keys, so two records of one kind can
// be compared index by index.
KeyTexts recordTexts(const SectionKeys& keys, const void* record) {
    KeyTexts texts;
    for (size_t i = 0; i < keys.fieldCount; ++i) texts.emplace_back(keys.fields[i]->key, fieldText(*keys.fields[i], record));
    for (size_t i = 0; i < keys.textCount; ++i) texts.emplace_back(keys.texts[i].key, keyText(keys.texts[i], record));
    return texts;
}

std::string valueProblem(const FieldKey& field, const std::string& text) {
    // The value is turned back into text and compared, which shows whether it was understood. If
    // "007" reads as 7 it comes back as "7" and is refused, while a difference in case alone
    // passes.
    uint32_t value = readTextForm(field.form, text.c_str());
    std::string stored = formText(field.form, value);
    // Readers of names compare exactly, others look at the first letters:
    // what matters is whether the text says the value it gives.
    if (upper(stored) != upper(text))
        return "\"" + text + "\" reads as \"" + stored + "\"; write " + acceptedTexts(field);
    if (!field.range.contains(value)) return "\"" + text + "\" is out of range (" + acceptedTexts(field) + ")";
    return "";
}

bool applyEdits(const SectionKeys& keys, const std::vector<std::string>& edits, void* record, size_t recordSize,
                std::string& error) {
    // Edits run in order on this copy, so a later one for the same key wins. A failure returns
    // before the copy back, which leaves the record untouched.
    std::vector<unsigned char> copy(static_cast<unsigned char*>(record), static_cast<unsigned char*>(record) + recordSize);
    for (const std::string& edit : edits)
        if (!applyEdit(keys, edit, copy.data(), error)) return false;
    std::memcpy(record, copy.data(), recordSize);
    return true;
}
