#include "core/file_bytes.h"

#include "os/tool_os.h"

bool readRest(FILE* file, std::string& bytes) {
    char chunk[16384];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, got);
    return !std::ferror(file);
}

namespace {

bool readAll(FILE* file, std::string& bytes, std::string& error) {
    if (!file) return false;
    bool read = readRest(file, bytes);
    if (!read) error = "a read failed";
    std::fclose(file);
    return read;
}

}  // namespace

bool readUserFile(const std::string& path, std::string& bytes, std::string& error) {
    bool stream = false;
    return readAll(osOpenUserInput(path, stream, error), bytes, error);
}
