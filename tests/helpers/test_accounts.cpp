/*
 * Creates a group and system accounts through shell commands and lets tests run code under them.
 * testAccounts does the creation once per process and remembers the outcome; revocableMember
 * builds on it with one more account. Tests pass an account to runAs, which forks and drops to it,
 * or to setClientAccount, which names it in the environment for clients started later. On Windows
 * the account lookups return null and runAs returns -1.
 */
#include "helpers/test_accounts.h"

#include "helpers/process.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// These names go unquoted into shell scripts, so they must hold no spaces, quotes or shell
// characters.
constexpr const char* kGroup = "qor488grp";
constexpr const char* kMember = "qor488member";
constexpr const char* kOutsider = "qor488outsider";
constexpr const char* kRevocable = "qor488former";

#ifndef _WIN32
bool lookUp(const char* name, TestAccount& account) {
    struct passwd* entry = ::getpwnam(name);
    if (!entry) return false;
    account = {name, static_cast<unsigned>(entry->pw_uid), static_cast<unsigned>(entry->pw_gid)};
    return true;
}

// Test programs may run side by side (ctest -j): one creation at a time.
bool createAccounts() {
    // The lock file makes parallel programs take turns, and the getent and id tests skip what
    // already exists, so a rerun creates nothing twice.
    std::string script = std::string("flock /tmp/qor488-accounts.lock sh -c '") +
                         "getent group " + kGroup + " >/dev/null || groupadd --system " + kGroup + "; " +
                         "id -u " + kMember + " >/dev/null 2>&1 || useradd --system -M -U -s /usr/sbin/nologin -G " +
                         kGroup + " " + kMember + "; " +
                         "id -u " + kOutsider + " >/dev/null 2>&1 || useradd --system -M -U -s /usr/sbin/nologin " +
                         kOutsider + "' >/dev/null 2>&1";
    return std::system(script.c_str()) == 0;
}

// The calls after fork: no allocation, so that a threaded test program
// cannot deadlock in the child.
bool dropTo(unsigned uid, unsigned gid, const char* name) {
    // The user id goes last: once root is given up, the group calls would be refused.
    return ::initgroups(name, static_cast<gid_t>(gid)) == 0 && ::setresgid(gid, gid, gid) == 0 &&
           ::setresuid(uid, uid, uid) == 0;
}
#endif

}  // namespace

const TestAccounts* testAccounts(std::string* reason) {
#ifdef _WIN32
    if (reason) *reason = "the tests do not create Windows accounts (Wine runs as one user)";
    return nullptr;
#else
    static std::once_flag once;
    static TestAccounts accounts;
    static bool ready = false;
    static std::string why;
    // A failure is remembered too: later callers get the same reason without a retry.
    std::call_once(once, [] {
        if (::geteuid() != 0) {
            why = "creating test accounts needs root";
            return;
        }
        if (!createAccounts()) {
            why = "groupadd/useradd failed";
            return;
        }
        struct group* entry = ::getgrnam(kGroup);
        if (!entry || !lookUp(kMember, accounts.member) || !lookUp(kOutsider, accounts.outsider)) {
            why = "the test accounts are not visible after creation";
            return;
        }
        accounts.group = kGroup;
        accounts.groupId = static_cast<unsigned>(entry->gr_gid);
        ready = true;
    });
    if (!ready && reason) *reason = why;
    return ready ? &accounts : nullptr;
#endif
}

const TestAccount* revocableMember(std::string* reason) {
    const TestAccounts* accounts = testAccounts(reason);
    if (!accounts) return nullptr;
#ifdef _WIN32
    return nullptr;
#else
    static std::once_flag once;
    static TestAccount account;
    static bool ready = false;
    std::call_once(once, [&] {
        // Without -G the new account starts outside the configuration group; setGroupMembership
        // puts it in.
        std::string script = std::string("flock /tmp/qor488-accounts.lock sh -c '") + "id -u " + kRevocable +
                             " >/dev/null 2>&1 || useradd --system -M -U -s /usr/sbin/nologin " + kRevocable +
                             "' >/dev/null 2>&1";
        ready = std::system(script.c_str()) == 0 && lookUp(kRevocable, account);
    });
    if (!ready && reason) *reason = "useradd failed for the revocable member";
    return ready ? &account : nullptr;
#endif
}

bool setGroupMembership(const TestAccount& account, const std::string& group, bool member) {
    // Running processes keep their groups, but runAs reads the group database at each drop, so its
    // next child sees the change.
    std::string command = std::string("gpasswd ") + (member ? "-a " : "-d ") + account.name + " " + group +
                          " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

int runAs(const TestAccount& account, const std::function<int()>& body, unsigned umaskBits) {
#ifdef _WIN32
    (void)account;
    (void)body;
    (void)umaskBits;
    return -1;
#else
    // Without this the child would inherit pending output and could write it a second time.
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        ::umask(static_cast<mode_t>(umaskBits));
        // 127 stands for a failed drop and reaches the caller as -1, so a body must not return it.
        if (!dropTo(account.uid, account.gid, account.name.c_str())) ::_exit(127);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    int code = WEXITSTATUS(status);
    return code == 127 ? -1 : code;
#endif
}

bool openPathToOthers(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return true;
#else
    fs::path stop = fs::temp_directory_path();
    // For /tmp/t1/cfg, with /tmp as the temporary folder, this opens cfg and t1 and stops before
    // /tmp.
    for (fs::path p = fs::path(path); !p.empty() && p != p.root_path() && p != stop; p = p.parent_path()) {
        struct stat info;
        if (::lstat(p.c_str(), &info) != 0) return false;
        // Adds to the existing mode, so 0700 becomes 0705. lstat does not follow links, so links
        // and plain files keep their modes.
        if (S_ISDIR(info.st_mode) && ::chmod(p.c_str(), (info.st_mode & 07777) | 0005) != 0) return false;
    }
    return true;
#endif
}

// Changes this process's own environment, so it holds for clients started afterwards, until
// clearClientAccount.
void setClientAccount(const TestAccount& account, unsigned umaskBits) {
    char mask[8];
    std::snprintf(mask, sizeof mask, "%03o", umaskBits);
    setEnvironment("QOR_CLIENT_USER", account.name);
    setEnvironment("QOR_CLIENT_UMASK", mask);
}

void clearClientAccount() {
    setEnvironment("QOR_CLIENT_USER", "");
    setEnvironment("QOR_CLIENT_UMASK", "");
}
