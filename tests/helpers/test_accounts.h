// Real local accounts for tests of who may do what on a shared machine: a
// configuration group with one member, and an outsider in none of our
// groups. Made with groupadd/useradd the first time a test asks, when the
// tests run as root on Linux; kept for later runs.
#ifndef QOR488CONFIG_TESTS_TEST_ACCOUNTS_H
#define QOR488CONFIG_TESTS_TEST_ACCOUNTS_H

#include <functional>
#include <string>

struct TestAccount {
    std::string name;
    unsigned uid = 0;
    unsigned gid = 0;  // primary group
};

struct TestAccounts {
    std::string group;  // the configuration group
    unsigned groupId = 0;
    TestAccount member;    // in `group`
    TestAccount outsider;  // not in `group`
};

// Null where the accounts cannot be had (not root, not Linux, no useradd);
// *reason then says why, for GTEST_SKIP.
const TestAccounts* testAccounts(std::string* reason);

// A member of the configuration group whose membership a test revokes and
// gives back, kept apart from `member`, on whom other tests rely. Null
// with a reason, as testAccounts.
const TestAccount* revocableMember(std::string* reason);
// Adds the account to the group, or removes it (gpasswd).
bool setGroupMembership(const TestAccount& account, const std::string& group, bool member);

// Runs `body` in a forked child that has dropped to `account` (its
// supplementary groups included) with the umask given; the body's return
// value is the child's exit code, -1 when it died by a signal or could not
// drop. Only code that is safe after fork belongs in `body`.
int runAs(const TestAccount& account, const std::function<int()>& body, unsigned umaskBits = 022);

// Lets other accounts reach `path`: adds search (and read) rights for
// others to every folder from `path` up to the system's temporary folder.
bool openPathToOthers(const std::string& path);

// The environment that makes qor_client drop to `account` before it loads
// the library (so the load itself runs as that user), with `umaskBits`.
void setClientAccount(const TestAccount& account, unsigned umaskBits = 022);
void clearClientAccount();

#endif
