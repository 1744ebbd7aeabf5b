// Facts about a template file named on the command line; the same on
// every system, through std::filesystem.
#include "os/tool_os.h"

#include <filesystem>

namespace fs = std::filesystem;

std::string osTemplateFileProblem(const std::string& file, bool forWriting) {
    std::error_code error;
    fs::path path(file);
    fs::file_status status = fs::status(path, error);
    if (fs::is_directory(status)) return file + " is a folder, not a template file";
    if (fs::exists(status)) return "";
    if (!forWriting) return "template file " + file + " does not exist";
    fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    if (!fs::is_directory(folder, error)) return "the folder " + folder.string() + " of " + file + " does not exist";
    return "";
}

bool osFileExists(const std::string& file) {
    std::error_code ignored;
    return fs::exists(file, ignored);
}
