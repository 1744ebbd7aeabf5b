// Helpers shared by the fuzz targets: documents from fuzzed bytes and a
// dump that two documents can be compared by.
#ifndef QOR488CONFIG_TESTS_FUZZ_INPUT_H
#define QOR488CONFIG_TESTS_FUZZ_INPUT_H

#include "ini/ini.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Loads the bytes through a memory stream; null when the engine refuses.
inline IniDocument* loadBytes(const uint8_t* data, size_t size, uint32_t parseOptions) {
    IniDocument* doc = iniCreate();
    if (!doc) return nullptr;
    doc->parseOptions = parseOptions;
    static const uint8_t kEmpty = 0;
    FILE* stream = fmemopen(const_cast<uint8_t*>(size ? data : &kEmpty), size ? size : 1, "rb");
    int32_t result = stream && size ? iniLoadStream(doc, stream) : -1;
    if (stream) std::fclose(stream);
    if (result != 0) {
        iniFree(doc);
        return nullptr;
    }
    return doc;
}

// The document's text as iniWriteStream gives it.
inline std::string writtenText(IniDocument* doc) {
    char* bytes = nullptr;
    size_t length = 0;
    FILE* stream = open_memstream(&bytes, &length);
    if (!stream) std::abort();
    int32_t result = iniWriteStream(doc, stream);
    std::fclose(stream);
    std::string text(bytes, length);
    std::free(bytes);
    if (result != 0) std::abort();
    return text;
}

inline std::string dumpDocument(const IniDocument* doc) {
    std::string out;
    for (size_t i = 0; i < doc->sectionCount; ++i) {
        const IniSection* s = doc->sections[i];
        out += std::string("[") + s->name + "]\n";
        for (size_t j = 0; j < s->entryCount; ++j)
            out += std::string(s->entries[j].key) + "=" + s->entries[j].value + " q" +
                   std::to_string(s->entries[j].quote) + "\n";
    }
    return out;
}

#endif
