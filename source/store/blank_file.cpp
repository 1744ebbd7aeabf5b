#include "store/blank_file.h"

#include <cstring>

BlankFile blankFileOf(const char* bytes, size_t size) {
    if (size == 0) return BlankFile::Empty;
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != 0) return BlankFile::No;
    return BlankFile::OnlyNul;
}

bool blankStreamOf(FILE* file, BlankFile* blank, uint64_t* size) {
    *blank = BlankFile::Empty;
    *size = 0;
    if (std::fseek(file, 0, SEEK_SET) != 0) return false;
    char chunk[16384];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        *size += got;
        if (blankFileOf(chunk, got) == BlankFile::No) {
            *blank = BlankFile::No;
            return true;
        }
        *blank = BlankFile::OnlyNul;
    }
    return !std::ferror(file);
}

void describeBlankFile(BlankFile blank, uint64_t size, char* out, size_t outSize) {
    if (blank == BlankFile::Empty)
        std::snprintf(out, outSize, "empty (0 bytes)");
    else if (size == 1)
        std::snprintf(out, outSize, "1 byte, a NUL");
    else
        std::snprintf(out, outSize, "%llu bytes, every one of them NUL", static_cast<unsigned long long>(size));
}
