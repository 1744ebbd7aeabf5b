// What readers of a document see, as text two documents can be compared
// by; shared by the unit tests and the fuzz targets.
#ifndef QOR488CONFIG_TESTS_INI_READERS_VIEW_H
#define QOR488CONFIG_TESTS_INI_READERS_VIEW_H

#include "ini/ini.h"

#include <string>

// Whether the document's reader would take `value`, bare on a line, for
// something else: it trims blanks at the edges, takes off the quotes it
// strips and drops an empty value unless empty values are kept.
inline bool bareLineChanges(const IniDocument* doc, const std::string& value) {
    auto blank = [](char c) { return c == ' ' || (c >= 9 && c <= 13); };
    if (value.empty()) return !(doc->parseOptions & IniAllowEmptyValues);
    if (blank(value.front()) || blank(value.back())) return true;
    bool wrapped = value.size() >= 2 && value.front() == value.back();
    return wrapped && ((value.front() == '"' && (doc->parseOptions & IniStripDoubleQuotes)) ||
                       (value.front() == '\'' && (doc->parseOptions & IniStripSingleQuotes)));
}

enum class QuoteView {
    Exact,
    // A value that no bare line holds may come back quoted where it was
    // bare (its parts would have met another key): its bytes still count,
    // its quote does not.
    OfHeldValues,
};

// Each section's entries that a lookup of their key finds (a repeated key
// behind the first is never found), with their quotes.
inline std::string readersView(IniDocument* doc, QuoteView quotes = QuoteView::Exact) {
    std::string out;
    for (size_t s = 0; s < doc->sectionCount; ++s) {
        IniSection* section = doc->sections[s];
        out += "[" + std::string(section->name) + "]\n";
        for (size_t e = 0; e < section->entryCount; ++e) {
            const IniEntry& entry = section->entries[e];
            if (doc->uniqueNames && iniFindEntry(section, doc->caseSensitive, entry.key) != &entry) continue;
            bool anyQuote = quotes == QuoteView::OfHeldValues && bareLineChanges(doc, entry.value);
            out += std::string(entry.key) + "=" + entry.value + (anyQuote ? " q?" : " q" + std::to_string(entry.quote)) +
                   "\n";
        }
    }
    return out;
}

#endif
