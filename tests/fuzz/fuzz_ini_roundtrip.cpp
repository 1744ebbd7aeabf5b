// Any text the engine loads, it writes so that loading it again gives the
// same document: load -> write -> load is a fixed point.
#include "fuzz_input.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    uint32_t options = data[0] & 0xF;  // the parser's option bits
    IniDocument* first = loadBytes(data + 1, size - 1, options);
    if (!first) return 0;
    std::string text;
    if (!writtenText(first, text)) {
        iniFree(first);
        return 0;
    }
    IniDocument* second = loadBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), options);
    if (!second && !text.empty()) {
        std::fprintf(stderr, "written text does not load again:\n%s\n", text.c_str());
        std::abort();
    }
    std::string before = dumpDocument(first);
    std::string after = second ? dumpDocument(second) : "";
    if (before != after) {
        std::fprintf(stderr, "document changed by a round trip:\n%s---\n%s", before.c_str(), after.c_str());
        std::abort();
    }
    iniFree(first);
    iniFree(second);
    return 0;
}
