#include "core/file_bytes.h"

#include "os/tool_os.h"

bool readRest(FILE* file, std::string& bytes) {
    char chunk[16384];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, got);
    return !std::ferror(file);
}

bool readRegularFile(const std::string& path, std::string& bytes, std::string& error) {
    FILE* file = osOpenRegularFile(path, error);
    if (!file) return false;
    bool read = readRest(file, bytes);
    if (!read) error = "a read failed";
    std::fclose(file);
    return read;
}
