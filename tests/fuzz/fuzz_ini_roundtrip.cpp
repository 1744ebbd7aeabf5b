// Any document the engine loads, and the same after puts and removals on
// top, it writes so that loading the text again gives the same document,
// under any line width: a holder may keep its document in place of parsing
// what it saved.
#include "fuzz_input.h"

#include <cstdio>
#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Writes `doc`, loads the text again and compares what readers see.
void checkRoundTrip(IniDocument* doc, uint32_t options) {
    std::string text;
    if (!writtenText(doc, text)) return;
    IniDocument* again = loadBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), options);
    if (!again && !text.empty()) {
        std::fprintf(stderr, "written text does not load again:\n%s\n", text.c_str());
        std::abort();
    }
    std::string before = dumpDocument(doc);
    std::string after = again ? dumpDocument(again) : "";
    if (before != after) {
        std::fprintf(stderr, "document changed by a round trip:\n%s---\n%s", before.c_str(), after.c_str());
        std::abort();
    }
    iniFree(again);
}

// Puts and removals as the record writers make them, from the input after
// its first NUL byte.
void applyEdits(IniDocument* doc, const uint8_t* data, size_t size) {
    const void* nul = std::memchr(data, 0, size);
    if (!nul) return;
    const char* p = static_cast<const char*>(nul) + 1;
    const char* end = reinterpret_cast<const char*>(data) + size;
    for (int edit = 0; edit < 8 && end - p >= 3; ++edit) {
        unsigned char how = static_cast<unsigned char>(*p++);
        auto piece = [&](size_t most) {
            size_t length = static_cast<size_t>(end - p) < most ? static_cast<size_t>(end - p) : most;
            std::string text(p, length);
            p += length;
            text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
            return text;
        };
        // Names as the library uses them (its keys come from tables);
        // values are anything, as callers pass them.
        auto name = [&](size_t most) {
            std::string text = piece(most);
            for (char& c : text)
                if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '^') c = 'x';
            return text;
        };
        std::string section = name(1 + how % 8), key = name(1 + (how >> 3) % 8), value = piece(24);
        if (how & 0x80)
            iniRemoveEntry(doc, section.c_str(), key.c_str());
        else
            iniPutString(doc, section.c_str(), key.c_str(), value.c_str());
    }
}

// Line widths and break characters the writer is run with, chosen by the
// first byte's high half: the first is the library's; the narrow ones make
// short inputs split, down to one-byte pieces.
struct WriterSettings {
    int32_t lineWidth;
    int32_t splitChar;
};
constexpr WriterSettings kWriterSettings[16] = {
    {80, 0},  {20, 0},   {26, 0},   {34, 0},  {14, 0},  {15, 0},  {16, 0},  {48, 0},
    {80, ','}, {20, ','}, {26, ' '}, {34, '"'}, {14, ','}, {-1, 0}, {0, 0}, {200, 0},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    uint32_t options = data[0] & 0xF;  // the parser's option bits
    IniDocument* doc = loadBytes(data + 1, size - 1, options);
    if (!doc) return 0;
    doc->lineWidth = kWriterSettings[data[0] >> 4].lineWidth;
    doc->splitChar = kWriterSettings[data[0] >> 4].splitChar;
    checkRoundTrip(doc, options);
    // Put values are written in double quotes: they come back as they were
    // where the reader strips them, as the library's documents do.
    if (options & IniStripDoubleQuotes) {
        applyEdits(doc, data + 1, size - 1);
        checkRoundTrip(doc, options);
    }
    iniFree(doc);
    return 0;
}
