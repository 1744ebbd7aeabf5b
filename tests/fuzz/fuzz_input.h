// Helpers shared by the fuzz targets: documents from fuzzed bytes and the
// text the writer makes of them.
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

// The document's text as iniWriteStream gives it; false when the writer
// refuses the document (a key too long to split a value under).
inline bool writtenText(IniDocument* doc, std::string& text) {
    char* bytes = nullptr;
    size_t length = 0;
    FILE* stream = open_memstream(&bytes, &length);
    if (!stream) std::abort();
    int32_t result = iniWriteStream(doc, stream);
    std::fclose(stream);
    text.assign(bytes, length);
    std::free(bytes);
    if (result == IniResultKeyTooLong) return false;
    if (result != 0) std::abort();
    return true;
}

// Reports the first byte where two records differ, then aborts.
inline void recordsDiffer(const void* a, const void* b, size_t size) {
    const uint8_t* x = static_cast<const uint8_t*>(a);
    const uint8_t* y = static_cast<const uint8_t*>(b);
    for (size_t i = 0; i < size; ++i)
        if (x[i] != y[i]) {
            std::fprintf(stderr, "records differ at byte %zu: %u then %u\n", i, x[i], y[i]);
            break;
        }
    std::abort();
}

#endif
