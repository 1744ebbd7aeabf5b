// What the Linux benchmark programs share: a private configuration folder
// under a fresh PROGRAMDATA, and the durable write their floors make.
#ifndef QOR488CONFIG_BENCH_POSIX_BENCH_FOLDER_H
#define QOR488CONFIG_BENCH_POSIX_BENCH_FOLDER_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// A fresh PROGRAMDATA named after `program` with its Varnholt/Qor-488.2
// folder; that folder, or "" when it could not be made.
inline std::string makePrivateFolder(const std::string& program) {
    std::string pattern = "/tmp/qor488-" + program + "-XXXXXX";
    if (!mkdtemp(pattern.data())) return "";
    setenv("PROGRAMDATA", pattern.c_str(), 1);
    std::string varnholt = pattern + "/Varnholt", folder = varnholt + "/Qor-488.2";
    return mkdir(varnholt.c_str(), 0755) == 0 && mkdir(folder.c_str(), 0755) == 0 ? folder : "";
}

// `bytes` put in place of `target` as a careful writer does: a temporary
// written and flushed, moved over it, and the folder flushed.
inline bool durableReplace(const std::string& bytes, const std::string& temporary, const std::string& target,
                           const std::string& folder) {
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool written = fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                   fsync(fd) == 0;
    if (fd >= 0) close(fd);
    if (!written || rename(temporary.c_str(), target.c_str()) != 0) return false;
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    bool synced = dir >= 0 && fsync(dir) == 0;
    if (dir >= 0) close(dir);
    return synced;
}

#endif
