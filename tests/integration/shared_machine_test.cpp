// A machine shared by several accounts: a member of the configuration group
// and an outsider try what they may not against root's processes, with real
// accounts, real links, FIFOs, device nodes and races. Each attempt gives a
// negative status or a clean success; nothing outside the configuration
// folder is created, changed or disclosed.
#include "helpers/library_fixture.h"
#include "helpers/temp_folder.h"
#include "helpers/test_accounts.h"
#include "helpers/tool_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

#ifndef _WIN32
bool longMode() {
    const char* mode = std::getenv("QOR_STRESS_LONG");
    return mode && std::string(mode) == "1";
}

// All that can be seen of a path without following it, and the bytes of
// what it names when that is a regular file.
struct Snapshot {
    bool exists = false;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    ino_t inode = 0;
    std::string bytes;
    bool operator==(const Snapshot& o) const {
        return exists == o.exists && mode == o.mode && owner == o.owner && group == o.group && inode == o.inode &&
               bytes == o.bytes;
    }
};

Snapshot snapshot(const std::string& path) {
    Snapshot s;
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return s;
    s = {true, info.st_mode, info.st_uid, info.st_gid, info.st_ino, ""};
    if (S_ISREG(info.st_mode)) s.bytes = readFile(path);
    return s;
}

const char kSecret[] = "[GPIB0]\r\nroot-only-secret=42\r\n";

class SharedMachineTest : public ToolTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        std::string why;
        accounts = testAccounts(&why);
        if (!accounts) GTEST_SKIP() << why;
        // The folder as `qor488cfg init --group` leaves it.
        ASSERT_EQ(::chown(configFolder.c_str(), 0, accounts->groupId), 0);
        ASSERT_EQ(::chmod(configFolder.c_str(), 02775), 0);
        ASSERT_TRUE(openPathToOthers(configFolder));
        ASSERT_TRUE(openPathToOthers(scratch.path()));
        secret = scratch.file("root-only.ini");
        writeFile(secret, kSecret);
        ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
        ASSERT_EQ(run({"lock", ";", "unlock"}), (Lines{"lock 0", "unlock"}));  // root writes the defaults
    }
    void TearDown() override {
        clearClientAccount();
        LibraryTest::TearDown();
    }

    // Runs `body` as `account`; true when it returned 0.
    bool as(const TestAccount& account, const std::function<int()>& body) { return runAs(account, body) == 0; }

    // A board change and its commit by the current client account.
    Lines commitChange(const std::string& name = "changed") {
        return run({"lock", "2000", ";", "set", "0", "2", "name", name, ";", "commit", ";", "unlock"});
    }

    // No regular file in the folder holds the secret's bytes (read without
    // following a link that the member may just have swapped in).
    void expectNothingDisclosed() {
        for (const auto& entry : fs::directory_iterator(configFolder)) {
            int fd = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
            if (fd < 0) continue;
            struct stat info;
            std::string bytes;
            char buffer[8192];
            if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
                for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, got);
            ::close(fd);
            EXPECT_EQ(bytes.find("root-only-secret"), std::string::npos) << entry.path() << " holds the secret";
        }
    }

    const TestAccounts* accounts = nullptr;
    std::string secret;  // root's file outside the folder, 0600
};

// The folder as the installer leaves it: a member commits through the tool,
// an outsider reads and is told which group may change the configuration.
TEST_F(SharedMachineTest, TheToolNamesTheGroupThatMayCommit) {
    ToolRun r = toolAs(accounts->member, {"set", "board", "0", "PAD=3"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    r = toolAs(accounts->outsider, {"get", "board", "0", "PAD"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "3\n");
    r = toolAs(accounts->outsider, {"set", "board", "0", "PAD=4"});
    EXPECT_EQ(r.exitCode, 4) << r.output;
    EXPECT_NE(r.output.find("members of group " + accounts->group + " may change the configuration (you are not one)"),
              std::string::npos)
        << r.output;
    r = toolAs(accounts->outsider, {"get", "board", "0", "PAD"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "3\n");
}

// What a member may plant at gpib.ini's name; a device node needs root to
// make, so root plants it in the member's stead.
TEST_F(SharedMachineTest, WhatIsPlantedAtGpibIniIsRefusedAndLeftAsItIs) {
    const std::string dangling = scratch.file("would-be-created");
    struct Case {
        const char* what;
        bool byMember;
        std::function<int()> plant;  // runs after gpib.ini was removed
        const char* reason;
    };
    const std::string ini = iniPath();
    const Case cases[] = {
        {"link to a root-only file", true, [&] { return ::symlink(secret.c_str(), ini.c_str()); },
         "a link stands in place of the file"},
        {"dangling link", true, [&] { return ::symlink(dangling.c_str(), ini.c_str()); },
         "a link stands in place of the file"},
        {"link to /dev/zero", true, [&] { return ::symlink("/dev/zero", ini.c_str()); },
         "a link stands in place of the file"},
        {"FIFO", true, [&] { return ::mkfifo(ini.c_str(), 0666); }, "not a regular file"},
        {"folder", true, [&] { return ::mkdir(ini.c_str(), 0777); }, "not a regular file"},
        {"device node", false, [&] { return ::mknod(ini.c_str(), S_IFCHR | 0666, makedev(1, 5)); },
         "not a regular file"},
    };
    const Snapshot secretBefore = snapshot(secret);
    for (const Case& c : cases) {
        auto plant = [&] { return ::unlink(ini.c_str()) == 0 && c.plant() == 0 ? 0 : 1; };
        ASSERT_TRUE(c.byMember ? as(accounts->member, plant) : plant() == 0) << c.what;
        const Snapshot planted = snapshot(ini);
        // Root's process, a read-only one as well as a committing one, and
        // the outsider's: each refuses the file and goes on.
        Lines commit = commitChange();
        ASSERT_EQ(commit.size(), 4u) << c.what;
        EXPECT_EQ(commit[0], "lock -50150") << c.what;
        EXPECT_EQ(commit[2].rfind("commit -", 0), 0u) << c.what << ": " << commit[2];
        setClientAccount(accounts->outsider);
        EXPECT_EQ(run({"lock", "0", ";", "unlock"}), (Lines{"lock -50150", "unlock"})) << c.what;
        clearClientAccount();
        EXPECT_NE(readFile(scratch.file("stderr.txt")).find(ini + ": " + c.reason), std::string::npos) << c.what;
        EXPECT_TRUE(snapshot(ini) == planted) << c.what << ": the planted thing changed";
        EXPECT_TRUE(snapshot(secret) == secretBefore) << c.what;
        EXPECT_FALSE(snapshot(dangling).exists) << c.what;
        EXPECT_EQ(listFolder(configFolder), std::string(kLockFileName) + " gpib.ini") << c.what;
        fs::remove_all(ini);
        writeFile(ini, "");
    }
}

// A FIFO swapped in after root's process started: its next lock call
// returns at once with the refusal, and gives the lock back.
TEST_F(SharedMachineTest, AFifoSwappedInAfterStartUpDoesNotHoldTheLock) {
    std::string out = scratch.file("late"), go = scratch.file("go");
    auto client = start({"waitfile", go, ";", "lock", "0", ";", "unlock"}, out);
    ASSERT_TRUE(waitForLine(out, "loaded"));
    const std::string ini = iniPath();
    ASSERT_TRUE(as(accounts->member, [&] { return ::unlink(ini.c_str()) == 0 && ::mkfifo(ini.c_str(), 0666) == 0 ? 0 : 1; }));
    writeFile(go, "");
    EXPECT_EQ(client->wait(), 0);
    EXPECT_EQ(readLines(out), (Lines{"loaded", "waitedfile", "lock -50150", "unlock", "unloaded"}));
    // Nobody is left waiting: the next process gets the lock at once.
    EXPECT_EQ(run({"lock", "0", ";", "unlock"}), (Lines{"lock -50150", "unlock"}));
    struct stat info;
    ASSERT_EQ(::lstat(ini.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// The member swaps a link to root's secret in and out of gpib.ini's place
// while root commits: every commit succeeds or fails cleanly, never writes
// through the link and never turns the secret into gpib.ini.
TEST_F(SharedMachineTest, ALinkSwitchedBackAndForthDuringRootsCommits) {
    const Snapshot secretBefore = snapshot(secret);
    const std::string ini = iniPath(), link = configFolder + "/swap.link", plain = configFolder + "/swap.plain";
    const std::string defaults = readFile(ini);
    std::string stop = scratch.file("stop");
    std::thread swapper([&] {
        as(accounts->member, [&] {
            std::mt19937 random(14);
            for (int i = 0; ::access(stop.c_str(), F_OK) != 0 && i < 200000; ++i) {
                if (::symlink(secret.c_str(), link.c_str()) != 0 || ::rename(link.c_str(), ini.c_str()) != 0) return 1;
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 400));
                int fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0664);
                if (fd < 0 || ::write(fd, defaults.data(), defaults.size()) != static_cast<ssize_t>(defaults.size()))
                    return 1;
                ::close(fd);
                if (::rename(plain.c_str(), ini.c_str()) != 0) return 1;
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 400));
            }
            return 0;
        });
    });
    int succeeded = 0, refused = 0;
    for (int n = 0; n < 60; ++n) {
        Lines lines = commitChange("root" + std::to_string(n));
        ASSERT_EQ(lines.size(), 4u);
        bool clean = lines[0] == "lock 0" ? lines[2] == "commit 0" || lines[2].rfind("commit -", 0) == 0
                                          : lines[0] == "lock -50150";
        EXPECT_TRUE(clean) << lines[0] << " / " << lines[2];
        (lines[2] == "commit 0" ? succeeded : refused)++;
        expectNothingDisclosed();
    }
    writeFile(stop, "");
    swapper.join();
    EXPECT_TRUE(snapshot(secret) == secretBefore);
    expectNothingDisclosed();
    std::printf("60 root commits against a switching link: %d committed, %d refused\n", succeeded, refused);
}

// Root commits with umask 000 while the outsider keeps trying to open every
// temporary name: it never gets a descriptor that can write.
TEST_F(SharedMachineTest, AnOutsiderNeverOpensTheTemporaryForWriting) {
    std::string stop = scratch.file("stop");
    std::atomic<int> writable{-1};
    std::thread racer([&] {
        int code = runAs(accounts->outsider, [&] {
            int opened = 0;
            while (::access(stop.c_str(), F_OK) != 0)
                for (int n = 0; n < 3; ++n) {
                    std::string name = configFolder + "/ini$$" + std::to_string(n) + ".TMP";
                    int fd = ::open(name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK);
                    if (fd >= 0) {
                        ++opened;
                        ::close(fd);
                    }
                }
            return opened > 100 ? 100 : opened;
        });
        writable = code;
    });
    setClientAccount(TestAccount{"root", 0, 0}, 0);
    Lines lines = run({"counter", "0", "300"});
    clearClientAccount();
    writeFile(stop, "");
    racer.join();
    EXPECT_EQ(lines, (Lines{"counter 0"}));
    EXPECT_EQ(writable.load(), 0);
    struct stat info;
    ASSERT_EQ(::stat(iniPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0664u);
}

// Writers killed in the middle of commits, by turns the member's and root's:
// the next commit, whoever makes it, removes what they left.
TEST_F(SharedMachineTest, LeftoversOfKilledWritersAreRemovedByTheNextCommit) {
    const int trials = longMode() ? 5000 : 100;
    std::mt19937 random(5);
    for (int trial = 0; trial < trials; ++trial) {
        if (trial % 2) setClientAccount(accounts->member);
        std::string out = scratch.file("k" + std::to_string(trial));
        auto writer = start({"committer", "0"}, out);
        ASSERT_TRUE(waitForLine(out, "loaded", 20000));
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + random() % 30));
        writer->kill();
        clearClientAccount();
    }
    // Leftovers of both owners, then a commit of each.
    for (int n = 0; n < 10; ++n) writeFile(configFolder + "/ini$$" + std::to_string(n) + ".TMP", "root's leftover");
    setClientAccount(accounts->member);
    EXPECT_EQ(commitChange("member"), (Lines{"lock 0", "set 0", "commit 0", "unlock"}));
    clearClientAccount();
    EXPECT_EQ(commitChange("root"), (Lines{"lock 0", "set 0", "commit 0", "unlock"}));
    EXPECT_EQ(listFolder(configFolder), std::string(kLockFileName) + " gpib.ini");
}

// A member takes all 1000 temporary names with links, which a commit may
// not remove: root's commit fails, and nothing is lost or followed.
TEST_F(SharedMachineTest, AllTemporaryNamesTakenByLinksFailTheCommitCleanly) {
    const std::string before = readFile(iniPath());
    const Snapshot secretBefore = snapshot(secret);
    ASSERT_TRUE(as(accounts->member, [&] {
        for (int n = 0; n < 1000; ++n)
            if (::symlink(secret.c_str(), (configFolder + "/ini$$" + std::to_string(n) + ".TMP").c_str()) != 0) return 1;
        return 0;
    }));
    Lines lines = commitChange();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2].rfind("commit -", 0), 0u) << lines[2];
    EXPECT_EQ(readFile(iniPath()), before);
    EXPECT_TRUE(snapshot(secret) == secretBefore);
    EXPECT_TRUE(fs::is_symlink(configFolder + "/ini$$999.TMP"));
}

// Reads a sysctl of fs.*, -1 when it cannot be read.
int readSysctl(const std::string& name) {
    std::string text = readFile("/proc/sys/fs/" + name);
    return text.empty() ? -1 : std::atoi(text.c_str());
}

bool writeSysctl(const std::string& name, int value) {
    FILE* file = std::fopen(("/proc/sys/fs/" + name).c_str(), "w");
    if (!file) return false;
    bool written = std::fprintf(file, "%d\n", value) > 0;
    return std::fclose(file) == 0 && written;
}

// Taking the lock writes a marker into its file: a member who puts a hard
// link at its name (to gpib.ini, which members may write; or, where
// fs.protected_hardlinks is 0, to another account's private file) must not
// get that byte written there by root's process, even a read-only one.
TEST_F(SharedMachineTest, AHardLinkAtTheLocksNameIsRefusedAndNeverWritten) {
    const std::string lock = configFolder + "/" + kLockFileName, ini = iniPath();
    const std::string planted = configFolder + "/planted";
    struct Case {
        const char* what;
        std::string target;
        bool needsUnprotectedLinks;
    };
    const Case cases[] = {{"gpib.ini", ini, false}, {"root's private file", secret, true}};
    const int protectedLinks = readSysctl("protected_hardlinks");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsUnprotectedLinks && protectedLinks != 0 && !writeSysctl("protected_hardlinks", 0)) {
            std::printf("fs.protected_hardlinks cannot be cleared here: the case of %s is skipped\n", c.what);
            continue;
        }
        const Snapshot before = snapshot(c.target);
        bool linked = as(accounts->member, [&] {
            return ::link(c.target.c_str(), planted.c_str()) == 0 && ::rename(planted.c_str(), lock.c_str()) == 0 ? 0
                                                                                                                 : 1;
        });
        if (c.needsUnprotectedLinks && protectedLinks != 0) writeSysctl("protected_hardlinks", protectedLinks);
        ASSERT_TRUE(linked);
        EXPECT_EQ(run({"lock", "0", ";", "load", "0", "0", ";", "unlock"}).front(), "lock -50561");
        setClientAccount(accounts->outsider);
        EXPECT_EQ(run({"lock", "0", ";", "unlock"}), (Lines{"lock -50561", "unlock"}));
        clearClientAccount();
        EXPECT_NE(readFile(scratch.file("stderr.txt"))
                      .find(lock + ": has more than one link (it may be another file's), refused"),
                  std::string::npos);
        EXPECT_TRUE(snapshot(c.target) == before) << "the linked file changed";
        // The administrator's repair: a fresh lock file.
        ASSERT_EQ(::unlink(lock.c_str()), 0);
        EXPECT_EQ(commitChange(), (Lines{"lock 0", "set 0", "commit 0", "unlock"}));
    }
}

// The lock's file removed while root holds the lock: a member's commit then
// runs inside root's hold, and root's commit would drop the member's change.
// Root's commit finds its lock no longer guards the folder and publishes
// nothing.
TEST_F(SharedMachineTest, ACommitWhoseLockFileWasRemovedMeanwhileIsNotPublished) {
    const std::string lock = configFolder + "/" + kLockFileName, go = scratch.file("go");
    std::string out = scratch.file("root");
    auto root = start({"lock", ";", "set", "0", "2", "name", "root", ";", "waitfile", go, ";", "commit", ";", "unlock"},
                      out);
    ASSERT_TRUE(waitForLine(out, "set 0"));
    ASSERT_TRUE(as(accounts->member, [&] { return ::unlink(lock.c_str()); }));
    setClientAccount(accounts->member);
    EXPECT_EQ(commitChange("member"), (Lines{"lock 0", "set 0", "commit 0", "unlock"}));
    clearClientAccount();
    writeFile(go, "");
    EXPECT_EQ(root->wait(), 0);
    EXPECT_EQ(readLines(out), (Lines{"loaded", "lock 0", "set 0", "waitedfile", "commit -2", "unlock", "unloaded"}));
    EXPECT_NE(readFile(scratch.file("stderr.txt")).find("not committed: the configuration lock's file was removed or "
                                                        "replaced while this process held it"),
              std::string::npos);
    EXPECT_EQ(run({"lock", ";", "load", "0", "0"}),
              (Lines{"lock 0", "load 0 idx=0 type=0xFF tmo=13 pad=0 sad=0 vendor=0 name=member"}));
    EXPECT_EQ(listFolder(configFolder), std::string(kLockFileName) + " gpib.ini");
}

// A start without gpib.ini in a folder this account may not write names
// that cause, not the lock.
TEST_F(SharedMachineTest, AStartWithoutGpibIniInAFolderItMayNotWriteSaysSo) {
    ASSERT_EQ(::unlink(iniPath().c_str()), 0);
    setClientAccount(accounts->outsider);
    EXPECT_EQ(run({"lock", "0", ";", "unlock"}), (Lines{"lock -50150", "unlock"}));
    clearClientAccount();
    const std::string log = readFile(scratch.file("stderr.txt"));
    EXPECT_NE(log.find("[store] GpibIniInstance: " + iniPath() +
                       ": there is no such file, and its folder is read-only or may not be written by this account"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("the configuration lock stayed taken"), std::string::npos) << log;
}

// `qor488cfg init --group` and then whoever comes first, with whatever
// umask: every member may commit, every other account may read, and the
// outsider may not write.
TEST_F(SharedMachineTest, InitWithAGroupServesMembersAndReadersInAnyOrder) {
    const std::string base = fs::path(configFolder).parent_path().parent_path().string();
    const char* creators[] = {"root", "member"};
    for (const char* creator : creators) {
        for (unsigned mask : {077u, 022u, 0u}) {
            std::string label = std::string(creator) + " first, umask " + std::to_string(mask);
            fs::remove_all(base + "/Varnholt");
            char maskText[8];
            std::snprintf(maskText, sizeof maskText, "%03o", mask);
            ChildProcess init({"/bin/sh", "-c", std::string("umask ") + maskText + "; exec \"$0\" init --group \"$1\"",
                               helperPath("qor488cfg"), accounts->group},
                              scratch.file("init.txt"));
            ASSERT_EQ(init.wait(), 0) << label << ": " << readFile(scratch.file("init.txt"));
            if (std::string(creator) == "member") {
                fs::remove(iniPath());
                setClientAccount(accounts->member, mask);
                EXPECT_EQ(run({"lock", ";", "unlock"}), (Lines{"lock 0", "unlock"})) << label;
            }
            struct stat info;
            ASSERT_EQ(::stat(iniPath().c_str(), &info), 0) << label;
            EXPECT_EQ(info.st_mode & 07777, 0664u) << label;
            EXPECT_EQ(info.st_gid, accounts->groupId) << label;
            const Lines committed = {"lock 0", "set 0", "commit 0", "unlock"};
            setClientAccount(accounts->member, mask);
            EXPECT_EQ(commitChange("m1"), committed) << label;
            clearClientAccount();
            EXPECT_EQ(commitChange("root"), committed) << label;
            setClientAccount(accounts->member, mask);
            EXPECT_EQ(commitChange("m2"), committed) << label;
            setClientAccount(accounts->outsider, mask);
            Lines read = run({"lock", ";", "load", "0", "0", ";", "unlock"});
            ASSERT_EQ(read.size(), 3u) << label;
            EXPECT_EQ(read[1].rfind("load 0 ", 0), 0u) << label << ": " << read[1];
            Lines refused = commitChange("outsider");
            EXPECT_EQ(refused[2].rfind("commit -", 0), 0u) << label << ": " << refused[2];
            clearClientAccount();
            ASSERT_EQ(::stat(iniPath().c_str(), &info), 0) << label;
            EXPECT_EQ(info.st_mode & 07777, 0664u) << label;
            EXPECT_EQ(info.st_gid, accounts->groupId) << label;
        }
    }
}

// The lock file alone on a read-only mount (here a read-only bind mount in a
// namespace of the tool's own) while its folder can be written: that is no
// proof that nobody else commits, so the tool's lock is refused, never
// granted past the holder.
class ReadOnlyLockFileTest : public ToolTest {
protected:
    int rounds_ = 0;
};

TEST_F(ReadOnlyLockFileTest, IsRefusedWhileAnotherProcessHoldsTheLockAndWhileNobodyDoes) {
    if (::geteuid() != 0 || std::system("unshare -m true 2>/dev/null") != 0)
        GTEST_SKIP() << "a mount namespace needs root and unshare";
    ASSERT_EQ(run({"lock", ";", "unlock"}), (Lines{"lock 0", "unlock"}));  // the defaults and the lock file
    const std::string lock = configFolder + "/" + kLockFileName;
    const std::string before = readFile(iniPath());
    auto setInNamespace = [&] {
        std::string out = scratch.file("namespace" + std::to_string(rounds_++) + ".txt");
        std::string script = "mount --make-rprivate / && mount --bind '" + lock + "' '" + lock +
                             "' && mount -o remount,bind,ro '" + lock + "' && exec '" + helperPath("qor488cfg") +
                             "' --timeout 500 set board 0 TMO=10sec";
        ChildProcess child({"/usr/bin/unshare", "-m", "/bin/sh", "-c", script}, out);
        return ToolRun{child.wait(), textOf(out)};
    };
    std::string holderOut = scratch.file("holder.txt");
    auto holder = start({"hold", "3000"}, holderOut);
    ASSERT_TRUE(waitForLine(holderOut, "held 0"));
    ToolRun held = setInNamespace();
    EXPECT_NE(held.exitCode, 0) << held.output;
    EXPECT_TRUE(contains(held.output, lock + ": is read-only while its folder can be written")) << held.output;
    EXPECT_EQ(holder->wait(), 0);
    ToolRun free = setInNamespace();
    EXPECT_NE(free.exitCode, 0) << free.output;
    EXPECT_EQ(readFile(iniPath()), before);
}
#endif

}  // namespace
