/*
 * Turns text and key-value pairs into JSON strings or aligned console columns. jsonObject quotes
 * keys and values through jsonString, and printRecord hands its pairs to printTable as two-cell
 * rows, so escaping and alignment are each done in one place.
 */
#include "output.h"

#include <cstdio>

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    // Unsigned, since a byte above 0x7F held in a signed char is negative and would pass the <
    // 0x20 test. Such bytes are copied as they are.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string jsonObject(const KeyTexts& texts) {
    std::string out = "{";
    for (const auto& [key, value] : texts) {
        if (out.size() > 1) out += ", ";
        out += jsonString(key) + ": " + jsonString(value);
    }
    return out + "}";
}

void printTable(const std::vector<std::vector<std::string>>& rows) {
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
        // An empty last cell leaves padding behind, which goes here; for a line of blanks npos + 1
        // is 0 and the whole line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        std::printf("%s\n", line.c_str());
    }
}

void printRecord(const std::string& title, const KeyTexts& texts) {
    std::printf("%s\n", title.c_str());
    std::vector<std::vector<std::string>> rows;
    for (const auto& [key, value] : texts) rows.push_back({"  " + key, value});
    printTable(rows);
}
