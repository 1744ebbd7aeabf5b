// Facts about files and folders that are the same on every system,
// through std::filesystem and the library's toolkit.
#include "os/tool_os.h"

#include "platform/file_system.h"
#include "store/gpib_ini_instance.h"

#include <cstdint>
#include <filesystem>

namespace fs = std::filesystem;

// Answers questions about paths with calls that report failure in their results instead of
// throwing. The path queries pass an error_code to std::filesystem, and only some of them look at
// it afterwards. Opening a file goes through the platform layer, whose refusal is turned into
// words. No state is kept between calls, so an answer describes the path only at that moment.
std::string osTemplateFileProblem(const std::string& file, bool forWriting) {
    std::error_code error;
    fs::path path(file);
    fs::file_status status = fs::status(path, error);
    if (fs::is_directory(status)) return file + " is a folder, not a template file";
    if (fs::exists(status)) return "";
    if (!forWriting) return "template file " + file + " does not exist";
    // A bare name such as "a.ini" has an empty parent path, which is no folder to test, so the
    // current one stands in.
    fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    if (!fs::is_directory(folder, error)) return "the folder " + folder.string() + " of " + file + " does not exist";
    return "";
}

bool osNamesStream(const std::string& path) {
    std::error_code error;
    fs::file_status status = fs::status(path, error);
    return !error && (fs::is_fifo(status) || fs::is_character_file(status) || fs::is_socket(status) ||
                      fs::is_block_file(status));
}

bool osFileExists(const std::string& file) {
    std::error_code ignored;
    return fs::exists(file, ignored);
}

bool osFileSize(const std::string& file, uint64_t& size) {
    std::error_code error;
    // On failure file_size returns the largest value, so size is overwritten even then; use it
    // only after true.
    size = fs::file_size(file, error);
    return !error;
}

FILE* osOpenRegularFile(const std::string& path, std::string& error) {
    using OpenRefusal = PlatFileSystem::OpenRefusal;
    OpenRefusal refusal = OpenRefusal::None;
    // Bounded by the opened file, not by an earlier look at the name: a
    // larger file moved over it meanwhile is never read into memory.
    FILE* file = platFileSystem().openForReading(path.c_str(), false, kMaxGpibIniSize, &refusal);
    if (file) return file;
    char reason[256];
    // Refusals named by the open get fixed words; the system's last error is consulted only for
    // the rest.
    if (refusal == OpenRefusal::Link)
        error = "a symbolic link, not followed";
    else if (refusal == OpenRefusal::NotRegular)
        error = "not a regular file";
    else if (refusal == OpenRefusal::TooLarge)
        error = "more than the " + std::to_string(kMaxGpibIniSize >> 20) + " MiB a load accepts";
    else
        error = platOsErrorText(platLastOsError(), reason, sizeof reason) ? reason : "it cannot be opened";
    return nullptr;
}

std::string osFolderOf(const std::string& path) {
    fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? "." : folder.string();
}

std::vector<std::string> osNamesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // An unreadable folder ends the loop at once, and an error midway keeps the names gathered so
    // far. The order is unspecified, and "." and ".." do not appear.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    return names;
}
