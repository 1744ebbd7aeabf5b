/*
 * Turns a record's keys into JSON or aligned text and hands the finished lines to the output
 * writer. Names and values come through findField, findText, fieldText and keyText; fieldJson
 * settles for both recordJson and printKey whether a field is a JSON number, while keyTextJson
 * settles it from a text alone. printRecord only builds rows, which printTable measures, pads and
 * prints.
 */
#include "core/output.h"

#include "cli/errors.h"
#include "core/output_writer.h"

namespace {

std::string fieldJson(const FieldKey& field, const void* record) {
    if (field.form == TextForm::Decimal) return std::to_string(fieldValue(record, field));
    return jsonString(fieldText(field, record));
}

}  // namespace

std::string keyTextJson(const SectionKeys& keys, const std::string& key, const std::string& text) {
    const FieldKey* field = findField(keys, key);
    // The form alone does not make a number, since the text comes from the caller: for a Decimal
    // key "12" goes out bare, while "", "-1" and "1x" are quoted. An unknown name gives a null
    // field, and its text is quoted too.
    bool number = field && field->form == TextForm::Decimal && !text.empty() &&
                  text.find_first_not_of("0123456789") == std::string::npos;
    return number ? text : jsonString(text);
}

std::string recordJson(const SectionKeys& keys, const void* record) {
    std::string out = "{";
    auto add = [&](const std::string& key, const std::string& value) {
        // The text starts as the brace alone, so a size above 1 means a member is already there; a
        // record without keys gives "{}".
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
    // Fields are searched before texts, so a name in both tables means the field. The key is taken
    // from the table, so the output shows the table's spelling and not the case the user typed.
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
        printJson("{\"schema\": " + std::to_string(kJsonSchema) + ", \"section\": " + jsonString(section) +
                  ", \"key\": " + jsonString(key) + ", \"value\": " + json + "}");
    else
        printValue(text);
    return kExitOk;
}

void printTable(const std::vector<std::vector<std::string>>& cells) {
    std::vector<std::vector<std::string>> rows = cells;
    // Conversion comes before measuring: padding worked out from the raw text would be off
    // wherever displayText changes a cell's length.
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
            // In a column 6 wide, "PAD" gets 6 - 3 + 2 = 5 blanks; a row's last cell gets none.
            if (i + 1 < row.size()) line += std::string(widths[i] - row[i].size() + 2, ' ');
        }
        // An empty last cell would leave padding at the line's end. On a line of blanks alone the
        // search gives npos, and npos + 1 wraps to 0, so the whole line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        printLine(line);
    }
}

void printRecord(const std::string& title, const KeyTexts& texts) {
    printLine(title);
    std::vector<std::vector<std::string>> rows;
    for (const auto& [key, value] : texts) rows.push_back({"  " + key, value});
    printTable(rows);
}
