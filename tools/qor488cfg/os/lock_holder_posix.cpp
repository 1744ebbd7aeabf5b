// Who holds the configuration lock, as far as the system tells. The lock
// is an OFD lock, which has no owner: /proc/locks and F_OFD_GETLK give its
// pid as -1. What names the holder is /proc/PID/fdinfo, which lists the
// locks of each open file description; an account sees only its own
// processes there, root sees every one.
#include "os/tool_os.h"

#include "platform/lock_file_name.h"
#include "store/gpib_ini_location.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string firstLineOf(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// A descriptor of the process whose open file is the lock file and which
// holds a write lock through it.
bool holdsThrough(const std::string& process, const std::string& fd, const struct stat& lock) {
    struct stat target;
    if (stat((process + "/fd/" + fd).c_str(), &target) != 0 || target.st_dev != lock.st_dev ||
        target.st_ino != lock.st_ino)
        return false;
    std::ifstream info(process + "/fdinfo/" + fd);
    for (std::string line; std::getline(info, line);)
        if (line.compare(0, 5, "lock:") == 0 && line.find("OFDLCK") != std::string::npos &&
            line.find("WRITE") != std::string::npos)
            return true;
    return false;
}

// "process 1234 (qor488cfg) of account root" for each holder the
// system shows this account, joined by ", ".
std::string holdersOf(const struct stat& lock) {
    std::string holders;
    DIR* processes = opendir("/proc");
    if (!processes) return holders;
    for (struct dirent* entry; (entry = readdir(processes)) != nullptr;) {
        std::string pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string process = "/proc/" + pid;
        DIR* fds = opendir((process + "/fd").c_str());
        if (!fds) continue;
        bool holds = false;
        for (struct dirent* fd; !holds && (fd = readdir(fds)) != nullptr;)
            holds = fd->d_name[0] != '.' && holdsThrough(process, fd->d_name, lock);
        closedir(fds);
        if (!holds) continue;
        struct stat owner;
        std::string account = "?";
        if (stat(process.c_str(), &owner) == 0) {
            struct passwd* user = getpwuid(owner.st_uid);
            account = user ? user->pw_name : std::to_string(owner.st_uid);
        }
        holders += (holders.empty() ? "" : ", ") + std::string("process ") + pid + " (" +
                   firstLineOf(process + "/comm") + ") of account " + account;
    }
    closedir(processes);
    return holders;
}

std::string lockFileOf(const std::string& folder) { return folder + "/" + osLockFileName(); }

}  // namespace

std::string osLockDescription(const std::string& folder) { return "the lock file " + lockFileOf(folder); }

LockHolder osConfigurationLockHolder(const std::string& folder) {
    LockHolder state;
    int fd = open(lockFileOf(folder).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0) close(fd);
        return state;
    }
    // A read lock conflicts with the holder's write lock; the query needs
    // no write access to the file.
    struct flock probe = {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 1;
    state.held = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    close(fd);
    if (state.held) state.holder = holdersOf(info);
    return state;
}

std::string osLockHolderHint(const std::string& folder) {
    return "fuser -v " + lockFileOf(folder) +
           " (as root) lists the processes that have the lock file open, the holder among them";
}
