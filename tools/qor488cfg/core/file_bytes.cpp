/*
 * Reads streams into byte strings, whole or up to a limit, appending to what the string already
 * holds.
 */
#include "core/file_bytes.h"

#include "os/tool_os.h"

#include <algorithm>

bool readRest(FILE* file, std::string& bytes) {
    char chunk[16384];
    // fread gives 0 at the end and on failure alike; ferror tells them apart.
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, got);
    return !std::ferror(file);
}

bool readAtMost(FILE* file, size_t limit, std::string& bytes, std::string& error) {
    char chunk[16384];
    // Asks for at most one byte beyond the limit, which is enough to prove the input too large:
    // with a limit of 10 and 8 bytes held, it asks for 3. bytes should start empty, since its size
    // is what is counted.
    for (size_t got; (got = std::fread(chunk, 1, std::min(sizeof chunk, limit + 1 - bytes.size()), file)) > 0;) {
        bytes.append(chunk, got);
        if (bytes.size() > limit) {
            error = "larger than " + std::to_string(limit / (1024 * 1024)) + " MiB (" + std::to_string(limit) +
                    " bytes), the most it may hold";
            return false;
        }
    }
    if (std::ferror(file)) error = "a read failed";
    return !std::ferror(file);
}

bool readUserFile(const std::string& path, size_t limit, std::string& bytes, std::string& error) {
    bool stream = false;
    FILE* file = osOpenUserInput(path, stream, error);
    if (!file) return false;
    bool read = readAtMost(file, limit, bytes, error);
    std::fclose(file);
    return read;
}
