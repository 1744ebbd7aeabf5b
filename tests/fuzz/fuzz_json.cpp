// findTextEnd on any text, and error records edited by fuzzed steps: the
// text stays a well-formed object after every step.
#include "notify/error_record.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The next NUL-terminated piece of the input (at most 40 bytes).
std::string take(const uint8_t*& data, size_t& size) {
    size_t length = size < 40 ? size : 40;
    const void* nul = std::memchr(data, 0, length);
    if (nul) length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - data);
    std::string piece(reinterpret_cast<const char*>(data), length);
    size_t used = length < size ? length + 1 : length;
    data += used;
    size -= used;
    return piece;
}

void checkWellFormed(const ErrorRecord& record) {
    if (record.text && !findTextEnd(record.text)) {
        std::fprintf(stderr, "not well-formed: %s\n", record.text);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    findTextEnd(text.c_str());

    ErrorRecord record = freshErrorRecord();
    ErrorSite site = {"fuzz.cpp", 1, "qor488config", "zelcaperr_fuzz"};
    if (!setError(&record, -52000, site)) std::abort();
    JsonCursor cursor = beginDetails(&record);
    int depth = 1;
    while (size > 0 && cursor.position) {
        uint8_t step = *data++;
        --size;
        std::string key = take(data, size);
        switch (step % 4) {
            case 0:
                // findTextEnd reads no deeper than 256 levels (its stack
                // guard); records nest two.
                if (depth == 200) break;
                cursor = addObject(cursor, key.c_str());
                ++depth;
                break;
            case 1: {
                std::string value = take(data, size);
                cursor = addString(cursor, key.c_str(), value.c_str());
                break;
            }
            case 2:
                cursor = addUnsigned(cursor, key.c_str(), static_cast<uint32_t>(step) * 16777619u);
                break;
            default:
                cursor = endObject(cursor);
                --depth;
                break;
        }
        checkWellFormed(record);
    }
    releaseText(&record);
    return 0;
}
