#include "core/output.h"

#include "cli/errors.h"

#include <cstdio>

namespace {

// Length of the UTF-8 sequence at `at`, 0 when it is not one (overlong
// forms, surrogates and values above U+10FFFF included).
size_t utf8Length(const std::string& text, size_t at) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    static const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t at = 0; at < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[at]);
        size_t length = utf8Length(text, at);
        if (length == 0) {
            out += "\\ufffd";
            ++at;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out.append(text, at, length);
        }
        at += length;
    }
    return out + "\"";
}

namespace {

std::string fieldJson(const FieldKey& field, const void* record) {
    if (field.form == TextForm::Decimal) return std::to_string(fieldValue(record, field));
    return jsonString(fieldText(field, record));
}

}  // namespace

std::string recordJson(const SectionKeys& keys, const void* record) {
    std::string out = "{";
    auto add = [&](const std::string& key, const std::string& value) {
        if (out.size() > 1) out += ", ";
        out += jsonString(key) + ": " + value;
    };
    for (size_t i = 0; i < keys.fieldCount; ++i) add(keys.fields[i]->key, fieldJson(*keys.fields[i], record));
    for (size_t i = 0; i < keys.textCount; ++i) add(keys.texts[i].key, jsonString(keyText(keys.texts[i], record)));
    return out + "}";
}

int printKey(bool asJson, const std::string& name, const std::string& section, const SectionKeys& keys,
             const void* record) {
    std::string key, text, json;
    if (const FieldKey* field = findField(keys, name)) {
        key = field->key;
        text = fieldText(*field, record);
        json = fieldJson(*field, record);
    } else if (const TextKey* textKey = findText(keys, name)) {
        key = textKey->key;
        text = keyText(*textKey, record);
        json = jsonString(text);
    } else {
        return fail(kExitBadValue, "no key " + name + " in [" + section + "]");
    }
    if (asJson)
        std::printf("{\"schema\": %d, \"section\": %s, \"key\": %s, \"value\": %s}\n", kJsonSchema,
                    jsonString(section).c_str(), jsonString(key).c_str(), json.c_str());
    else
        std::printf("%s\n", text.c_str());
    return kExitOk;
}

std::string displayText(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c != 0x7F) {
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        }
    }
    return out;
}

void printTable(const std::vector<std::vector<std::string>>& cells) {
    std::vector<std::vector<std::string>> rows = cells;
    for (auto& row : rows)
        for (std::string& cell : row) cell = displayText(cell);
    std::vector<size_t> widths;
    for (const auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i) {
            if (widths.size() <= i) widths.push_back(0);
            if (row[i].size() > widths[i]) widths[i] = row[i].size();
        }
    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) line += std::string(widths[i] - row[i].size() + 2, ' ');
        }
        line.erase(line.find_last_not_of(' ') + 1);
        std::printf("%s\n", line.c_str());
    }
}

void printRecord(const std::string& title, const KeyTexts& texts) {
    std::printf("%s\n", displayText(title).c_str());
    std::vector<std::vector<std::string>> rows;
    for (const auto& [key, value] : texts) rows.push_back({"  " + key, value});
    printTable(rows);
}
