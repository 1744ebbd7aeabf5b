// The configuration lock shared by every process and account of the
// machine, a stray unlock beside a holder, and unloading the library while
// its worker runs, with real processes (and real accounts when root).
#include "helpers/library_fixture.h"
#include "helpers/temp_folder.h"
#include "helpers/test_accounts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#ifdef _WIN32
#include "helpers/access_list.h"

#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

long fieldOf(const std::string& line, const std::string& name) {
    size_t at = line.find(" " + name + "=");
    return at == std::string::npos ? -1 : std::strtol(line.c_str() + at + name.size() + 2, nullptr, 10);
}

class LockSharingTest : public LibraryTest {};

#ifdef _WIN32
// While a process holds the configuration lock, gpib.ini stays the file
// its lock read: nobody can move another file over it or remove it, so
// that the holder's commit takes the access list of the very file it
// replaces, as the list stands at the commit (here: changed in place after
// the lock was taken). A second commit under the same lock and the end of
// the lock leave the file free again.
TEST_F(LockSharingTest, AHoldersGpibIniStaysTheFileItsCommitReplaces) {
    ASSERT_EQ(run({"lock", ";", "commit", ";", "unlock"}), (Lines{"lock 0", "commit 0", "unlock"}));
    std::string go = scratch.file("go"), other = scratch.file("other.ini");
    std::string out = scratch.file("holder");
    auto holder = start({"lock", ";", "set", "0", "2", "name", "first", ";", "waitfile", go, ";", "commit", ";",
                         "set", "0", "2", "name", "second", ";", "commit", ";", "unlock"},
                        out);
    ASSERT_TRUE(waitForLine(out, "set "));
    std::ofstream(other) << "[GPIB0]\r\n";
    EXPECT_FALSE(::MoveFileExA(other.c_str(), iniPath().c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(::DeleteFileA(iniPath().c_str()));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    const char* changed = "D:P(A;;FA;;;WD)(A;;FR;;;BU)";
    ASSERT_TRUE(setProtectedAccessList(iniPath(), changed));
    std::string expected = accessList(iniPath());
    std::ofstream(go) << "go";
    EXPECT_EQ(holder->wait(), 0);
    EXPECT_EQ(readLines(out), (Lines{"loaded", "lock 0", "set 0", "waitedfile", "commit 0", "set 0", "commit 0",
                                     "unlock", "unloaded"}));
    EXPECT_EQ(accessList(iniPath()), expected);
    Lines after = run({"lock", ";", "load", "0", "0"});
    ASSERT_EQ(after.size(), 2u);
    EXPECT_NE(after[1].find(" name=second"), std::string::npos) << after[1];
    EXPECT_TRUE(::MoveFileExA(other.c_str(), iniPath().c_str(), MOVEFILE_REPLACE_EXISTING)) << ::GetLastError();
}
#endif

TEST_F(LockSharingTest, StrayUnlocksNeverDisturbTheHolderNorKeepTheLock) {
#ifdef _WIN32
    const char* rounds = "20000";
#else
    const char* rounds = "100000";
#endif
    Lines lines = run({"strays", rounds});
    ASSERT_EQ(lines.size(), 1u);
    std::printf("%s\n", lines[0].c_str());
    EXPECT_EQ(lines[0], std::string("strays rounds=") + rounds + " failures=0 unlocks=some");
    // Nothing was left held: another process gets the lock at once.
    EXPECT_EQ(run({"lock", "0", ";", "unlock"}), (Lines{"lock 0", "unlock"}));
}

TEST_F(LockSharingTest, UnloadWithARegisteredCallbackReturnsAndLeavesTheLockFree) {
    Lines lines = run({"unloadloop", "100"});
    ASSERT_FALSE(lines.empty());
    std::printf("%s\n", lines.back().c_str());
#ifndef _WIN32
    if (fieldOf(lines.back(), "stayed") > 0)
        GTEST_SKIP() << "this build keeps the library mapped after its last close (sanitizers do): no unload to test";
#endif
    ASSERT_EQ(lines.size(), 1u);  // no callback came after an unload
    EXPECT_EQ(lines[0].rfind("unloadloop rounds=100 ", 0), 0u) << lines[0];
    EXPECT_EQ(fieldOf(lines[0], "notfree"), 0) << lines[0];
    EXPECT_EQ(fieldOf(lines[0], "failed"), 0) << lines[0];
    EXPECT_EQ(fieldOf(lines[0], "threadsleft"), 0) << lines[0];  // no worker outlived its library
    EXPECT_EQ(fieldOf(lines[0], "stayed"), 0) << lines[0];  // really unloaded each time
    // The worker was settling after the round's commit: the unload does
    // not sit out the settle (a second).
    EXPECT_LT(fieldOf(lines[0], "slowest"), 1000) << lines[0];
    EXPECT_EQ(run({"lock", "0", ";", "unlock"}), (Lines{"lock 0", "unlock"}));
}

#ifndef _WIN32

class SharedFolderTest : public LockSharingTest {
protected:
    void SetUp() override {
        LockSharingTest::SetUp();
        std::string reason;
        accounts = testAccounts(&reason);
        if (!accounts) GTEST_SKIP() << reason;
        ASSERT_TRUE(openPathToOthers(configFolder));
        ASSERT_TRUE(openPathToOthers(scratch.path()));
        fs::permissions(scratch.path(), fs::perms::all, fs::perm_options::add);
    }
    void TearDown() override {
        clearClientAccount();
        LockSharingTest::TearDown();
    }
    // The folder as an installer sets it up: root's, the group's to write.
    void shareFolder(mode_t mode) {
        ASSERT_EQ(::chown(configFolder.c_str(), 0, accounts->groupId), 0);
        ASSERT_EQ(::chmod(configFolder.c_str(), mode), 0);
    }
    Lines runAs(const TestAccount& account, const Lines& commands, unsigned umaskBits = 022) {
        setClientAccount(account, umaskBits);
        Lines lines = run(commands);
        clearClientAccount();
        return lines;
    }
    std::string lockPath() const { return configFolder + "/" + kLockFileName; }

    const TestAccounts* accounts = nullptr;
};

// Sets a sysctl for the test's life and puts the old value back.
class SysctlSetting {
public:
    SysctlSetting(const std::string& path, const std::string& value) : path_(path) {
        std::ifstream in(path);
        if (!(in >> old_)) return;
        std::ofstream out(path);
        set_ = static_cast<bool>(out << value << "\n") && (out.close(), true) && readBack() == value;
    }
    ~SysctlSetting() {
        if (!old_.empty()) std::ofstream(path_) << old_ << "\n";
    }
    bool set() const { return set_; }

private:
    std::string readBack() const {
        std::ifstream in(path_);
        std::string value;
        in >> value;
        return value;
    }
    std::string path_, old_;
    bool set_ = false;
};

TEST_F(SharedFolderTest, AMemberFirstThenRootAndAnOutsiderUnderProtectedRegular) {
    // 1 guards sticky world-writable folders, 2 group-writable ones too.
    const struct {
        const char* setting;
        mode_t folderMode;
    } cases[] = {{"1", 01777}, {"2", 03775}};
    // gpib.ini as the installer leaves it, readable by all.
    ASSERT_EQ(run({"lock", ";", "unlock"}), (Lines{"lock 0", "unlock"}));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("fs.protected_regular=") + c.setting);
        SysctlSetting setting("/proc/sys/fs/protected_regular", c.setting);
        if (!setting.set()) GTEST_SKIP() << "fs.protected_regular cannot be set here";
        fs::remove(lockPath());
        shareFolder(c.folderMode);
        EXPECT_EQ(runAs(accounts->member, {"lock", ";", "unlock"}, 077), (Lines{"lock 0", "unlock"}));
        struct stat info;
        ASSERT_EQ(::lstat(lockPath().c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_uid, accounts->member.uid);
        EXPECT_EQ(info.st_mode & 0777, 0666u);  // whatever the creator's umask
        EXPECT_EQ(run({"lock", ";", "unlock"}), (Lines{"lock 0", "unlock"}));
        EXPECT_EQ(runAs(accounts->outsider, {"lock", ";", "unlock"}), (Lines{"lock 0", "unlock"}));
    }
}

TEST_F(SharedFolderTest, AnOutsiderWhoCannotCreateTheLockFileIsToldWhy) {
    shareFolder(02775);
    Lines lines = runAs(accounts->outsider, {"lock", ";", "unlock"});
    EXPECT_EQ(lines, (Lines{"lock -50561", "unlock"}));
    std::string log = readFile(scratch.file("stderr.txt"));
    EXPECT_NE(log.find(std::string(kLockFileName) + ": cannot be created by this account; qor488cfg init creates it"),
              std::string::npos)
        << log;
    EXPECT_FALSE(fs::exists(lockPath()));
    // Once an installer's tool or a member made it, the outsider takes it.
    EXPECT_EQ(runAs(accounts->member, {"lock", ";", "unlock"}), (Lines{"lock 0", "unlock"}));
    EXPECT_EQ(runAs(accounts->outsider, {"lock", ";", "unlock"}), (Lines{"lock 0", "unlock"}));
}

TEST_F(LockSharingTest, InitMakesTheLockFileWithTheFolder) {
    fs::remove_all(configFolder);
    mode_t old = ::umask(077);
    ChildProcess init({helperPath("qor488cfg"), "init"}, scratch.file("init.txt"));
    int code = init.wait();
    ::umask(old);
    ASSERT_EQ(code, 0) << readFile(scratch.file("init.txt"));
    struct stat info;
    ASSERT_EQ(::lstat((configFolder + "/" + kLockFileName).c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0666u);
    // The folder holds gpib.ini and the lock file, nothing else.
    EXPECT_EQ(listFolder(configFolder), std::string(kLockFileName) + " gpib.ini");
}

// A waiter that took the lock of a file removed meanwhile takes the new
// file's instead, so that it never holds "the lock" beside its new holder.
TEST_F(LockSharingTest, AWaiterOnARemovedLockFileWaitsForTheNewHolder) {
    // The waiter and the new holder write to one file, in the order of events.
    std::string first = scratch.file("first"), shared = scratch.file("shared");
    auto holder = start({"hold", "1500"}, first);
    ASSERT_TRUE(waitForLine(first, "held 0"));
    auto waiting = start({"hold", "10"}, shared);
    ASSERT_TRUE(waitForLine(shared, "loaded"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let it block on the file
    ASSERT_TRUE(fs::remove(configFolder + "/" + kLockFileName));
    auto newHolder = start({"hold", "3000"}, shared);
    ASSERT_TRUE(waitForLine(shared, "held 0"));
    EXPECT_EQ(holder->wait(), 0);
    EXPECT_EQ(waiting->wait(), 0);
    EXPECT_EQ(newHolder->wait(), 0);
    Lines lines = readLines(shared);
    Lines events;
    for (const auto& line : lines)
        if (line == "held 0" || line == "released") events.push_back(line);
    EXPECT_EQ(events, (Lines{"held 0", "released", "held 0", "released"}));
}

#endif

}  // namespace
