/*
 * Takes documents from text and back through files in a temporary folder, so the engine's stream
 * reader and writer work on real files. parse creates a document, sets its options and loads it
 * with loadText, while dump walks the loaded sections and entries in stored order.
 */
#include "helpers/ini_fixture.h"

#include <cstdio>
#include <gtest/gtest.h>

int32_t loadText(IniDocument* doc, const std::string& text) {
    TempFolder folder;
    std::string path = folder.file("input.ini");
    writeFile(path, text);
    FILE* stream = std::fopen(path.c_str(), "rb");
    int32_t result = iniLoadStream(doc, stream);
    std::fclose(stream);
    return result;
}

IniDocumentPtr parse(const std::string& text, uint32_t parseOptions) {
    IniDocumentPtr doc(iniCreate());
    doc->parseOptions = parseOptions;
    // A failed expectation is reported but does not stop the test, so the document is returned
    // even then.
    EXPECT_EQ(loadText(doc.get(), text), 0);
    return doc;
}

std::string dump(const IniDocument* doc) {
    std::string out;
    for (size_t s = 0; s < doc->sectionCount; ++s) {
        const IniSection* section = doc->sections[s];
        out += "[" + std::string(section->name) + "]";
        for (size_t e = 0; e < section->entryCount; ++e) {
            const IniEntry& entry = section->entries[e];
            // quote holds the character itself, or 0 for none: key k, value 5 and quote 34 give
            // k="5"; in the dump.
            std::string quote = entry.quote ? std::string(1, static_cast<char>(entry.quote)) : "";
            out += std::string(entry.key) + "=" + quote + entry.value + quote + ";";
        }
    }
    return out;
}

std::string writeText(IniDocument* doc, int32_t* result) {
    TempFolder folder;
    std::string path = folder.file("output.ini");
    FILE* stream = std::fopen(path.c_str(), "wb");
    int32_t written = iniWriteStream(doc, stream);
    // Closing flushes the buffered bytes, so it must come before readFile.
    std::fclose(stream);
    if (result) *result = written;
    return readFile(path);
}
