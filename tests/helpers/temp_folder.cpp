/*
 * Gives a test its own scratch directory under the system's temporary folder, plus whole-file
 * helpers to fill and inspect it. The constructor creates the directory and stores its path; the
 * path builders start from that string, and the destructor deletes the tree it names. The free
 * functions keep no state and take any path.
 */
#include "helpers/temp_folder.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    static std::atomic<unsigned> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // The counter separates folders made by one process within the same clock tick.
    fs::path base = fs::temp_directory_path() /
                    ("qor488-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    fs::create_directories(base);
    path_ = base.string();
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // A test may have taken rights away from the folder, which would stop the removal. Errors go
    // to `ignored` because a destructor must not throw.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::string TempFolder::file(const std::string& name) const { return (fs::path(path_) / name).string(); }

std::string TempFolder::fileAtLength(const std::string& name, size_t length) const {
    fs::path folder = path_;
    // Each level adds a separator and its name; the last one takes what is
    // left, so that never a single character (a separator alone) remains.
    auto left = [&] { return static_cast<long>(length) - static_cast<long>((folder / name).string().size()); };
    for (int level = 0; left() > 0; ++level) {
        // A level uses size + 1 characters. With 200 left the names are 80, 80 and 37 long (81 +
        // 81 + 38). With 82 left one name of 81 ends it, where 80 would strand a single character.
        long size = left() > 82 ? 80 : left() - 1;
        if (size < 1) throw std::runtime_error("no folder fits in what is left");
        folder /= std::string(static_cast<size_t>(size), static_cast<char>('a' + level % 26));
    }
    if (left() != 0) throw std::runtime_error("the base folder is longer than the path asked for");
    fs::create_directories(folder);
    return (folder / name).string();
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool fileExists(const std::string& path) {
    std::error_code ignored;
    // The link itself is examined, so a dangling symbolic link counts as existing.
    return fs::exists(fs::symlink_status(path, ignored));
}

std::string listFolder(const std::string& path) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) names.insert(entry.path().filename().string());
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : " ") + name;
    return out;
}
