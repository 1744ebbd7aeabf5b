// A driver component in miniature: loads the real shared library at run
// time, runs the commands given as arguments (separated by ";") and writes
// one result line per command to OUTFILE, flushed at once so that a killed
// client leaves what it had done.
//
//   qor_client OUTFILE COMMAND ARGS... [; COMMAND ARGS...]...
#include "client.h"

#include <cstdio>
#include <cstring>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    out = std::fopen(argv[1], "ab");
    if (!out) return 2;
#ifndef _WIN32
    // Never one of the standard descriptors, so that a test may start the
    // client with them closed and see what the library does with them.
    if (::fileno(out) <= 2) {
        int above = ::fcntl(::fileno(out), F_DUPFD_CLOEXEC, 3);
        std::fclose(out);
        out = above >= 0 ? ::fdopen(above, "ab") : nullptr;
        if (!out) return 2;
    }
#endif
    // The library's diagnostics and module log, for the test to read.
    if (const char* errors = std::getenv("QOR_CLIENT_STDERR")) {
        if (!std::freopen(errors, "ab", stderr)) return 2;
    }
#ifndef _WIN32
    // A file-size limit for fault tests: writes past it fail with EFBIG.
    if (const char* limit = std::getenv("QOR_CLIENT_FSIZE")) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlim_t bytes = std::strtoul(limit, nullptr, 10);
        struct rlimit rl = {bytes, bytes};
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return 2;
    }
    // A test account for shared-machine tests: dropped to before the load,
    // so that the library starts (and creates what it creates) as that user.
    if (const char* user = std::getenv("QOR_CLIENT_USER"); user && *user) {
        const char* mask = std::getenv("QOR_CLIENT_UMASK");
        if (mask && *mask) umask(static_cast<mode_t>(std::strtoul(mask, nullptr, 8)));
        struct passwd* account = getpwnam(user);
        if (!account || initgroups(user, account->pw_gid) != 0 ||
            setresgid(account->pw_gid, account->pw_gid, account->pw_gid) != 0 ||
            setresuid(account->pw_uid, account->pw_uid, account->pw_uid) != 0)
            return 2;
    }
#endif
    std::string self = argv[0];
    libraryFolder = self.substr(0, self.find_last_of('/') + 1);
    if (!openLibrary()) {
        emit("loadlibrary failed");
        return 4;
    }
    emit("loaded");
#ifndef _WIN32
    // Another user for fault tests, so that permissions bind a test run as
    // root; after the load, since the build tree may be root's alone.
    if (const char* uid = std::getenv("QOR_CLIENT_UID")) {
        unsigned long id = std::strtoul(uid, nullptr, 10);
        if (setgid(static_cast<gid_t>(id)) != 0 || setuid(static_cast<uid_t>(id)) != 0) return 2;
    }
#endif
    Args command;
    for (int i = 2; i <= argc; ++i) {
        if (i == argc || std::strcmp(argv[i], ";") == 0) {
            if (!command.a.empty()) runCommand(command);
            command.a.clear();
        } else {
            command.a.push_back(argv[i]);
        }
    }
    closeLibrary();
    emit("unloaded");
    return 0;
}
