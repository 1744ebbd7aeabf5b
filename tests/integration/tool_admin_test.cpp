// qor488cfg as a lab administrator meets it: commits over a hand-edited
// file, edits that change nothing, pipes, and the refusals' exit codes.
#include "helpers/test_accounts.h"
#include "helpers/tool_fixture.h"
#ifdef _WIN32
#include "helpers/access_list.h"

#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// What a commit must not silently replace: the file's bytes and, where
// the system tells it, the file itself (a commit moves a new one in place).
struct FileState {
    std::string bytes;
    unsigned long long inode = 0;
    long long modified = 0;
    bool operator==(const FileState& other) const {
        return bytes == other.bytes && inode == other.inode && modified == other.modified;
    }
};

FileState stateOf(const std::string& path) {
    FileState state{readFile(path)};
#ifndef _WIN32
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        state.inode = info.st_ino;
        state.modified = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    }
#endif
    return state;
}

int lineOf(const std::string& text, const std::string& line) {
    size_t at = text.find(line);
    return at == std::string::npos ? 0 : 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
}

int lineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

class ToolAdminTest : public ToolTest {
protected:
    // The default file with board 1 configured, its working section
    // differing from its backup, so that every committing command has
    // something to change.
    std::string stationFile() {
        EXPECT_EQ(tool({"set", "board", "1", "BoardType=0x1A", "BoardName=LAB", "--both"}).exitCode, 0);
        EXPECT_EQ(tool({"set", "board", "1", "TMO=1sec"}).exitCode, 0);
        return readFile(iniPath());
    }
};

TEST_F(ToolAdminTest, CommitsRefuseAFileWhoseHandEditACommitWouldRewrite) {
    const std::string station = stationFile();
    const std::string document = scratch.file("lab.json");
    writeFile(document, "{\"schema\": 1, \"devices\": [{\"device\": 4, \"keys\": {\"DeviceName\": \"DVM\"}}]}");
    struct Breakage {
        const char* what;
        std::string text;
        int line;
    };
    const int end = lineCount(station) + 1;
    std::string brokenHeader = station;
    brokenHeader.replace(brokenHeader.find("[GPIB2]"), 7, "[GPIB2");
    const Breakage breakages[] = {
        {"a header without its ]", brokenHeader, lineOf(station, "[GPIB2]")},
        {"a key before the first header", "Stray=1\n" + station, 1},
        {"a section given twice", station + "[DEV3]\nPAD=5\n", end},
        {"a key given twice", station + "TMO=3sec\n", end},
        {"a line the parser skips", station + "not a key\n", end},
        {"a split-part look-alike", station + "Note Line0001=a\n", end},
    };
    const std::vector<std::string> commands[] = {
        {"set", "board", "0", "BoardType=0x1A"}, {"remove", "board", "1"}, {"restore", "board", "1"},
        {"set", "device", "3", "PAD=9"},         {"apply", document},
    };
    for (const Breakage& broken : breakages) {
        writeFile(iniPath(), broken.text);
        const FileState before = stateOf(iniPath());
        for (const std::vector<std::string>& command : commands) {
            std::string name = std::string(broken.what) + ": " + testing::PrintToString(command);
            ToolRun refused = tool(command);
            EXPECT_EQ(refused.exitCode, 5) << name << "\n" << refused.output;
            EXPECT_TRUE(contains(refused.output, "qor488cfg: " + iniPath() + ":" + std::to_string(broken.line) + ": "))
                << name << "\n" << refused.output;
            EXPECT_TRUE(contains(refused.output, "nothing was written (qor488cfg check lists every such line; "
                                                 "--force commits anyway)"))
                << name << "\n" << refused.output;
            EXPECT_FALSE(contains(refused.output, "changed:")) << name << "\n" << refused.output;
            EXPECT_TRUE(stateOf(iniPath()) == before) << name;

            std::vector<std::string> dryRun = command;
            dryRun.push_back("--dry-run");
            ToolRun shown = tool(dryRun);
            EXPECT_EQ(shown.exitCode, 0) << name << "\n" << shown.output;
            EXPECT_TRUE(contains(shown.output, "@@ -")) << name << "\n" << shown.output;
            EXPECT_TRUE(contains(shown.output, "dry run: a commit would be refused without --force")) << name;
            EXPECT_TRUE(stateOf(iniPath()) == before) << name;
        }
        ToolRun forced = tool({"set", "board", "0", "BoardType=0x1A", "--force"});
        EXPECT_EQ(forced.exitCode, 0) << broken.what << "\n" << forced.output;
        EXPECT_NE(readFile(iniPath()), broken.text) << broken.what;
        EXPECT_EQ(tool({"check"}).exitCode, 0) << broken.what << "\n" << tool({"check"}).output;
    }
}

// What a power cut leaves of a file written without fsync reads as a
// station without boards: check says what it is, the library's note says
// so too, and no commit replaces the evidence without --force.
TEST_F(ToolAdminTest, ABlankFileIsReportedAndNoCommitReplacesItUnforced) {
    ASSERT_EQ(tool({"list"}).exitCode, 0);
    const std::string document = scratch.file("lab.json");
    writeFile(document, "{\"schema\": 1, \"devices\": [{\"device\": 4, \"keys\": {\"DeviceName\": \"DVM\"}}]}");
    const std::pair<std::string, std::string> blanks[] = {
        {"", "the file is empty (0 bytes): the library reads it as a configuration without boards or devices"},
        {std::string(8192, '\0'), "the file is 8192 bytes, every one of them NUL: the library reads it as"},
    };
    const std::vector<std::string> commands[] = {
        {"set", "board", "0", "BoardType=0x1A"},
        {"remove", "board", "1"},
        {"set", "device", "3", "PAD=9"},
        {"apply", document},
    };
    for (const auto& [bytes, finding] : blanks) {
        writeFile(iniPath(), bytes);
        const FileState before = stateOf(iniPath());
        ToolRun check = tool({"check"});
        EXPECT_EQ(check.exitCode, 1) << check.output;
        EXPECT_TRUE(contains(check.output, iniPath() + ": " + finding)) << check.output;
        ToolRun list = tool({"list"});
        EXPECT_TRUE(contains(list.output, "qor488cfg: note: the library: ")) << list.output;
        EXPECT_TRUE(contains(list.output, "which is what a power cut leaves of a write that never reached the disk"))
            << list.output;
        for (const std::vector<std::string>& command : commands) {
            ToolRun refused = tool(command);
            EXPECT_EQ(refused.exitCode, 5) << testing::PrintToString(command) << "\n" << refused.output;
            EXPECT_TRUE(contains(refused.output, "qor488cfg: " + iniPath() + ": " + finding))
                << testing::PrintToString(command) << "\n" << refused.output;
            EXPECT_TRUE(contains(refused.output, "--force commits anyway")) << refused.output;
            EXPECT_TRUE(stateOf(iniPath()) == before) << testing::PrintToString(command);
        }
        ToolRun forced = tool({"set", "board", "0", "BoardType=0x1A", "--force"});
        EXPECT_EQ(forced.exitCode, 0) << forced.output;
        EXPECT_TRUE(contains(readFile(iniPath()), "[GPIB0]"));
    }
}

// The case that lost a board: a restore over a broken [GPIB2] header
// dropped the line, and [GPIB2] with it.
TEST_F(ToolAdminTest, ARestoreOverABrokenHeaderKeepsTheBoardThatFollowsIt) {
    ASSERT_EQ(tool({"set", "board", "2", "BoardType=0x1A", "BoardName=SECOND", "--both"}).exitCode, 0);
    stationFile();
    std::string text = readFile(iniPath());
    text.replace(text.find("[GPIB2]"), 7, "[GPIB2");
    writeFile(iniPath(), text);
    ToolRun restored = tool({"restore", "board", "1"});
    EXPECT_EQ(restored.exitCode, 5) << restored.output;
    EXPECT_EQ(readFile(iniPath()), text);
    // Mended by hand, the board is there and the restore goes through.
    text.replace(text.find("[GPIB2"), 6, "[GPIB2]");
    writeFile(iniPath(), text);
    EXPECT_EQ(tool({"restore", "board", "1"}).exitCode, 0);
    EXPECT_TRUE(contains(tool({"show", "board", "2"}).output, "  BoardName               SECOND\n"));
}

TEST_F(ToolAdminTest, CheckNamesABackupWithoutItsBoardAndTheCommentsACommitDrops) {
    std::string text = stationFile();
    size_t from = text.find("[GPIB1]"), to = text.find("[GPIB2]");
    text.erase(from, to - from);
    text = "; lab 4, bench 2\n; do not edit\n" + text;
    writeFile(iniPath(), text);
    ToolRun r = tool({"check"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(contains(r.output, iniPath() + ": 2 comment lines will be lost at the next commit")) << r.output;
    EXPECT_TRUE(contains(r.output, ":" + std::to_string(lineOf(text, "[BACKUPGPIB1]")) +
                                       ": [BACKUPGPIB1]: [GPIB1] is missing: the backup is kept, but drivers read "
                                       "board 1 as absent"))
        << r.output;
    // A backup of no board (the defaults) without its board is no finding;
    // comments alone do not stop a commit.
    EXPECT_FALSE(contains(r.output, "[BACKUPGPIB0]: [GPIB0] is missing")) << r.output;
    EXPECT_EQ(tool({"restore", "board", "1"}).exitCode, 0);
    ToolRun after = tool({"check"});
    EXPECT_EQ(after.exitCode, 0) << after.output;
}

TEST_F(ToolAdminTest, AnEditThatChangesNothingWritesNothing) {
    stationFile();
    const FileState before = stateOf(iniPath());
    const std::vector<std::string> noOps[] = {
        {"set", "board", "1", "TMO=1sec"},
        {"set", "board", "1", "BoardName=LAB", "--dry-run"},
        {"remove", "board", "3"},
        {"set", "device", "3", "PAD=3"},
    };
    for (const std::vector<std::string>& command : noOps) {
        ToolRun r = tool(command);
        EXPECT_EQ(r.exitCode, 0) << testing::PrintToString(command) << "\n" << r.output;
        EXPECT_TRUE(contains(r.output, "gpib.ini already holds this; nothing was written"))
            << testing::PrintToString(command) << "\n" << r.output;
        EXPECT_TRUE(stateOf(iniPath()) == before) << testing::PrintToString(command);
    }
    ASSERT_EQ(tool({"set", "board", "1", "TMO=3sec"}).exitCode, 0);
    EXPECT_NE(readFile(iniPath()), before.bytes);
}

TEST_F(ToolAdminTest, CheckRefusesAFolderAndReportsAFileTooLargeForTheLibrary) {
    ToolRun folder = tool({"check", scratch.path()});
    EXPECT_EQ(folder.exitCode, 7) << folder.output;
    EXPECT_TRUE(contains(folder.output, "qor488cfg: cannot check " + scratch.path() + ": a folder, not a file"))
        << folder.output;

    // A sparse file one byte past what the library loads.
    std::string large = scratch.file("large.ini");
    writeFile(large, "[GPIB0]\n");
    fs::resize_file(large, 64ull * 1024 * 1024 + 1);
    ToolRun r = tool({"check", large});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(contains(r.output, large + ": the file is 67108865 bytes, more than the 64 MiB the library loads: "
                                           "the library refuses it"))
        << r.output;
}

#ifdef _WIN32
// Whether an allow entry of the SDDL list lets Everyone (WD) write data.
bool everyoneMayWrite(const std::string& list) {
    for (size_t at = list.find("(A;"); at != std::string::npos; at = list.find("(A;", at + 1)) {
        size_t end = list.find(')', at);
        std::string entry = list.substr(at + 1, end - at - 1);  // A;flags;rights;;;trustee
        if (entry.size() < 3 || entry.compare(entry.size() - 3, 3, ";WD") != 0) continue;
        size_t from = entry.find(';', 2) + 1;
        std::string rights = entry.substr(from, entry.find(';', from) - from);
        if (rights == "FA" || contains(rights, "FW") || contains(rights, "GA") || contains(rights, "GW")) return true;
        if (rights.rfind("0x", 0) == 0 && (std::stoul(rights, nullptr, 16) & FILE_WRITE_DATA)) return true;
    }
    return false;
}

// A member who committed last owns gpib.ini, and an owner may give the
// file an access list of its own: init --group drops it, so that the file
// has only what the folder's list hands down. (Wine keeps no access lists:
// it shows one made from the file's Unix modes, which is enough to see
// Everyone's write access go. The folder's list, owners and reparse points
// on the path Wine does not show.)
TEST_F(ToolAdminTest, InitGroupDropsAnAccessListGpibInisOwnerGaveIt) {
    ASSERT_EQ(tool({"init", "--group", "Users"}).exitCode, 0);
    ASSERT_TRUE(setProtectedAccessList(iniPath(), "D:P(A;;FA;;;WD)"));
    ASSERT_TRUE(everyoneMayWrite(accessList(iniPath()))) << accessList(iniPath());
    ToolRun again = tool({"init", "--group", "Users"});
    ASSERT_EQ(again.exitCode, 0) << again.output;
    const std::string fileList = accessList(iniPath());
    EXPECT_FALSE(everyoneMayWrite(fileList)) << fileList;
    EXPECT_FALSE(contains(fileList, "D:P")) << fileList;
    EXPECT_EQ(tool({"set", "board", "0", "PAD=4"}).exitCode, 0);
}
#endif

#ifndef _WIN32
// Someone outside the configuration group is told why and what to do,
// not the library's status alone.
TEST_F(ToolAdminTest, ACommitTheFileSystemRefusesNamesThePathTheReasonAndTheFix) {
    std::string reason;
    const TestAccounts* accounts = testAccounts(&reason);
    if (!accounts) GTEST_SKIP() << reason;
    ASSERT_EQ(tool({"list"}).exitCode, 0);
    ASSERT_TRUE(openPathToOthers(configFolder));
    ASSERT_EQ(chown(configFolder.c_str(), 0, accounts->groupId), 0);
    ASSERT_EQ(chmod(configFolder.c_str(), 02775), 0);
    ASSERT_EQ(chown(iniPath().c_str(), 0, accounts->groupId), 0);
    ASSERT_EQ(chmod(iniPath().c_str(), 0664), 0);
    const FileState before = stateOf(iniPath());
    ASSERT_TRUE(openPathToOthers(scratch.path()));
    ToolRun refused = toolAs(accounts->outsider, {"set", "board", "0", "PAD=4"});
    const std::string& text = refused.output;
    EXPECT_EQ(refused.exitCode, 4) << text;
    EXPECT_TRUE(contains(text, "qor488cfg: cannot write " + configFolder + ": permission denied; members of group " +
                                   accounts->group +
                                   " may change the configuration (you are not one): ask an administrator or use sudo"))
        << text;
    EXPECT_TRUE(stateOf(iniPath()) == before);
}

// gpib.ini on a disk that starts failing at any one of the reads the tool
// makes of it: the command fails and names the read, and never passes the
// hand-edit guard by reading less than the whole file.
TEST_F(ToolAdminTest, AReadThatFailsAnywhereEndsTheCommandAndNeverPassesTheGuard) {
    std::string text = stationFile();
    text.replace(text.find("[GPIB2]"), 7, "[GPIB2");
    writeFile(iniPath(), text);
    const FileState before = stateOf(iniPath());
    struct Case {
        std::vector<std::string> command;
        int readFailed;  // its exit when a read fails
        int whole;       // its exit with every read whole
    };
    const Case cases[] = {
        {{"set", "board", "0", "BoardType=0x1A"}, 4, 5},
        {{"check"}, 7, 1},
    };
    const char* asan = std::getenv("ASAN_OPTIONS");
    setEnvironment("ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0");
    setEnvironment("QOR_READ_FAULT_PATH", iniPath());
    for (const Case& c : cases) {
        const std::string name = testing::PrintToString(c.command);
        for (int after = 0;; ++after) {
            ASSERT_LT(after, 200) << name;
            setEnvironment("QOR_READ_FAULT_AFTER", std::to_string(after));
            setEnvironment("LD_PRELOAD", helperPath("libqor_read_fault.so"));
            ToolRun r = tool(c.command);
            setEnvironment("LD_PRELOAD", "");
            EXPECT_TRUE(stateOf(iniPath()) == before) << name << " failing from read " << after << "\n" << r.output;
            if (!contains(r.output, "injected read failure")) {
                EXPECT_EQ(r.exitCode, c.whole) << name << "\n" << r.output;
                break;
            }
            EXPECT_EQ(r.exitCode, c.readFailed) << name << " failing from read " << after << "\n" << r.output;
            EXPECT_TRUE(contains(r.output, "qor488cfg: cannot read " + iniPath() + ": a read failed"))
                << name << " failing from read " << after << "\n" << r.output;
        }
    }
}

// The tool run in a mount namespace of its own, after `mounts` (shell
// commands) have been made there; the machine's mounts stay as they were.
bool mountNamespacesWork() { return std::system("unshare -m true >/dev/null 2>&1") == 0; }

std::string shellWord(const std::string& word) { return "'" + word + "'"; }

class ToolMountTest : public ToolAdminTest {
protected:
    ToolRun toolAfter(const std::string& mounts, const std::vector<std::string>& arguments) {
        std::string command = "mount --make-rprivate / && " + mounts + " && exec " + shellWord(helperPath("qor488cfg"));
        for (const std::string& argument : arguments) command += " " + shellWord(argument);
        const std::string out = scratch.file("mounted" + std::to_string(mountedRuns_++) + ".txt");
        int code = ChildProcess({"/usr/bin/unshare", "-m", "/bin/sh", "-c", command}, out).wait();
        return {code, textOf(out)};
    }

private:
    int mountedRuns_ = 0;
};

// Root on a read-only file system is told that, not to use sudo.
TEST_F(ToolMountTest, ACommitOnAReadOnlyFileSystemSaysSo) {
    if (::geteuid() != 0 || !mountNamespacesWork()) GTEST_SKIP() << "needs root and mount namespaces";
    stationFile();
    const FileState before = stateOf(iniPath());
    ToolRun r = toolAfter("mount -o bind,ro " + shellWord(configFolder) + " " + shellWord(configFolder),
                          {"set", "board", "0", "PAD=4"});
    EXPECT_EQ(r.exitCode, 4) << r.output;
    EXPECT_TRUE(contains(r.output, "qor488cfg: cannot write " + configFolder +
                                       ": it is on a read-only file system, so no account, root included, may "
                                       "change the configuration until that is mounted read-write\n"))
        << r.output;
    EXPECT_TRUE(contains(r.output, "the library: [ini] iniSaveFile: " + iniPath() +
                                       ": not replaced, the file is left as it was: it is on a read-only file system"))
        << r.output;
    EXPECT_FALSE(contains(r.output, "sudo")) << r.output;
    EXPECT_TRUE(stateOf(iniPath()) == before);
}

// A file mounted over gpib.ini makes every commit fail: check names it
// before a commit does.
TEST_F(ToolMountTest, CheckNamesAGpibIniThatIsAMountPoint) {
    if (::geteuid() != 0 || !mountNamespacesWork()) GTEST_SKIP() << "needs root and mount namespaces";
    const std::string station = stationFile();
    const std::string other = scratch.file("other.ini");
    writeFile(other, station);
    const std::string mount = "mount --bind " + shellWord(other) + " " + shellWord(iniPath());
    ToolRun check = toolAfter(mount, {"check"});
    EXPECT_EQ(check.exitCode, 1) << check.output;
    EXPECT_TRUE(contains(check.output, iniPath() + ": the file is a mount point (something is mounted over it): "
                                                   "every commit fails"))
        << check.output;
    ToolRun commit = toolAfter(mount, {"set", "board", "0", "PAD=4"});
    EXPECT_EQ(commit.exitCode, 4) << commit.output;
    EXPECT_TRUE(contains(commit.output, "qor488cfg: cannot replace " + iniPath() + ": something is mounted over it"))
        << commit.output;
    EXPECT_EQ(readFile(other), station);
    EXPECT_EQ(tool({"check"}).exitCode, 0);
}

unsigned modeOf(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST_F(ToolAdminTest, InitGroupRepairsTheFolderGpibIniAndTheLockFileAndSaysWhenAllIsSet) {
    std::string reason;
    const TestAccounts* accounts = testAccounts(&reason);
    if (!accounts) GTEST_SKIP() << reason;
    ASSERT_TRUE(openPathToOthers(configFolder));
    const std::string lock = configFolder + "/" + kLockFileName;
    ToolRun first = tool({"init", "--group", accounts->group});
    ASSERT_EQ(first.exitCode, 0) << first.output;
    ToolRun again = tool({"init", "--group", accounts->group});
    EXPECT_EQ(again.output, iniPath() + " is already set up\n");

    // What locks members out or keeps them from committing, each named by
    // check and repaired by init, one line each.
    ASSERT_EQ(chmod(lock.c_str(), 0600), 0);
    ASSERT_EQ(chown(lock.c_str(), accounts->member.uid, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chmod(iniPath().c_str(), 0644), 0);
    ASSERT_EQ(chmod(configFolder.c_str(), 02755), 0);
    ASSERT_TRUE(openPathToOthers(scratch.path()));
    EXPECT_EQ(toolAs(accounts->member, {"set", "board", "0", "PAD=4"}).exitCode, 4);
    ToolRun check = tool({"check"});
    EXPECT_EQ(check.exitCode, 1);
    for (const std::string& finding :
         {"the lock file " + lock + " has mode 0600, not 0666: accounts other than " + accounts->member.name +
              " cannot open it",
          "the lock file " + lock + " belongs to account " + accounts->member.name + ", not to the folder's owner root",
          std::string("the file is not group-writable (mode 0644)")})
        EXPECT_TRUE(contains(check.output, finding)) << finding << "\n" << check.output;
    ToolRun repaired = tool({"init", "--group", accounts->group});
    EXPECT_EQ(repaired.exitCode, 0) << repaired.output;
    EXPECT_TRUE(contains(repaired.output, "folder " + configFolder + ": now owner root, group " + accounts->group +
                                              ", mode 2775 (was mode 2755)\n"))
        << repaired.output;
    EXPECT_TRUE(contains(repaired.output, "lock file " + lock + ": now owner root, group " + accounts->group +
                                              ", mode 0666 (was owner " + accounts->member.name + ", mode 0600)\n"))
        << repaired.output;
    EXPECT_TRUE(contains(repaired.output, iniPath() + ": now owner root, group " + accounts->group +
                                              ", mode 0664 (was mode 0644)\n"))
        << repaired.output;
    EXPECT_EQ(tool({"check"}).exitCode, 0) << tool({"check"}).output;
    ToolRun member = toolAs(accounts->member, {"set", "board", "0", "PAD=4"});
    EXPECT_EQ(member.exitCode, 0) << member.output;

    // A lock file that is gpib.ini's second name: taking the lock would
    // write into gpib.ini. init removes that name, never the file.
    ASSERT_EQ(unlink(lock.c_str()), 0);
    ASSERT_EQ(link(iniPath().c_str(), lock.c_str()), 0);
    const std::string bytes = readFile(iniPath());
    EXPECT_TRUE(contains(tool({"check"}).output, "the lock file " + lock + " has 2 names"));
    ToolRun relinked = tool({"init", "--group", accounts->group});
    EXPECT_TRUE(contains(relinked.output, "lock file " + lock + ": removed (it was not the lock's own file"))
        << relinked.output;
    EXPECT_EQ(readFile(iniPath()), bytes);
    EXPECT_EQ(modeOf(lock), 0666u);
    EXPECT_EQ(tool({"check"}).exitCode, 0) << tool({"check"}).output;
}

// Revoking a member: her last commit left gpib.ini hers, and a template
// she kept in the folder is hers too. Out of the group, she could still
// overwrite both or chmod gpib.ini 0600; check names them, and init
// --group as root takes them back.
TEST_F(ToolAdminTest, InitGroupTakesBackWhatARemovedMemberStillOwns) {
    std::string reason;
    const TestAccounts* accounts = testAccounts(&reason);
    const TestAccount* former = accounts ? revocableMember(&reason) : nullptr;
    if (!former) GTEST_SKIP() << reason;
    ASSERT_TRUE(setGroupMembership(*former, accounts->group, true));
    ASSERT_TRUE(openPathToOthers(configFolder));
    ASSERT_TRUE(openPathToOthers(scratch.path()));
    ASSERT_EQ(tool({"init", "--group", accounts->group}).exitCode, 0);
    const std::string bench = configFolder + "/bench.ini";
    ToolRun committed = toolAs(*former, {"set", "board", "0", "PAD=4"});
    ASSERT_EQ(committed.exitCode, 0) << committed.output;
    ToolRun kept = toolAs(*former, {"template", "set", "GPIB0", bench, "PAD=5"});
    ASSERT_EQ(kept.exitCode, 0) << kept.output;
    // A file she opened to every account would stay hers through its mode.
    const std::string wide = configFolder + "/wide.ini";
    ToolRun opened = toolAs(*former, {"template", "set", "GPIB0", wide, "PAD=5"});
    ASSERT_EQ(opened.exitCode, 0) << opened.output;
    ASSERT_EQ(runAs(*former, [&] { return ::chmod(wide.c_str(), 06666) == 0 ? 0 : 1; }), 0);
    struct stat info;
    ASSERT_EQ(stat(iniPath().c_str(), &info), 0);
    ASSERT_EQ(info.st_uid, former->uid);
    ASSERT_TRUE(setGroupMembership(*former, accounts->group, false));
    auto mayWrite = [&](const std::string& path) {
        return runAs(*former, [&] {
            int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW);
            if (fd >= 0) ::close(fd);
            return fd >= 0 ? 0 : 1;
        }) == 0;
    };
    EXPECT_TRUE(mayWrite(iniPath()));

    ToolRun check = tool({"check"});
    EXPECT_EQ(check.exitCode, 1) << check.output;
    const std::string outside = " belongs to account " + former->name + ", who is not in group " + accounts->group +
                                ": that account may still overwrite it or change its mode";
    EXPECT_TRUE(contains(check.output, iniPath() + ": the file" + outside)) << check.output;
    EXPECT_TRUE(contains(check.output, iniPath() + ": " + bench + outside)) << check.output;
    EXPECT_TRUE(contains(check.output, "qor488cfg init --group " + accounts->group +
                                           ", run as root, gives it back to the folder's owner root"))
        << check.output;

    ToolRun taken = tool({"init", "--group", accounts->group});
    EXPECT_EQ(taken.exitCode, 0) << taken.output;
    EXPECT_TRUE(contains(taken.output, iniPath() + ": now owner root, group " + accounts->group +
                                           ", mode 0664 (was owner " + former->name + ")\n"))
        << taken.output;
    EXPECT_TRUE(contains(taken.output, bench + ": now owner root (was owner " + former->name +
                                           ", who is not in group " + accounts->group + ")\n"))
        << taken.output;
    EXPECT_TRUE(contains(taken.output, wide + ": now owner root, mode 0664 (was owner " + former->name +
                                           ", mode 6666, who is not in group " + accounts->group + ")\n"))
        << taken.output;
    for (const std::string& path : {iniPath(), bench, wide}) {
        EXPECT_FALSE(mayWrite(path)) << path;
        EXPECT_NE(runAs(*former, [&] { return ::chmod(path.c_str(), 0600) == 0 ? 0 : 1; }), 0) << path;
    }
    EXPECT_EQ(toolAs(*former, {"set", "board", "0", "PAD=5"}).exitCode, 4);
    EXPECT_EQ(tool({"check"}).exitCode, 0) << tool({"check"}).output;
    // Those still in the group commit as before.
    ToolRun member = toolAs(accounts->member, {"set", "board", "0", "PAD=6"});
    EXPECT_EQ(member.exitCode, 0) << member.output;
}

// Only root may take a file back: the folder's owner without root is
// refused while a file of an account outside the group is there, and told
// so, rather than told the folder is set up.
TEST_F(ToolAdminTest, InitGroupWithoutRootRefusesWhileAnOutsidersFileIsThere) {
    std::string reason;
    const TestAccounts* accounts = testAccounts(&reason);
    const TestAccount* former = accounts ? revocableMember(&reason) : nullptr;
    if (!former) GTEST_SKIP() << reason;
    setGroupMembership(*former, accounts->group, false);  // out of it, whatever an earlier test left
    ASSERT_TRUE(openPathToOthers(configFolder));
    ASSERT_TRUE(openPathToOthers(scratch.path()));
    ASSERT_EQ(tool({"init", "--group", accounts->group}).exitCode, 0);
    const std::string lock = configFolder + "/" + kLockFileName;
    for (const std::string& path : {configFolder, lock})
        ASSERT_EQ(chown(path.c_str(), accounts->member.uid, static_cast<gid_t>(-1)), 0) << path;
    ASSERT_EQ(chown(iniPath().c_str(), former->uid, static_cast<gid_t>(-1)), 0);
    ToolRun refused = toolAs(accounts->member, {"init", "--group", accounts->group});
    EXPECT_EQ(refused.exitCode, 4) << refused.output;
    EXPECT_TRUE(contains(refused.output, "qor488cfg: cannot set up gpib.ini: " + iniPath() + " belongs to account " +
                                             former->name + ", who is not in group " + accounts->group +
                                             ": that account may still overwrite it, and only root may take it "
                                             "back; run init --group as root"))
        << refused.output;
    EXPECT_FALSE(contains(refused.output, "is already set up")) << refused.output;
    struct stat info;
    ASSERT_EQ(stat(iniPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, former->uid);
}

// What init makes or changes is on the disk before it says so: each folder
// it creates and the name of it in its parent, the lock file's mode and
// owner, and the folder's entries. Seen in the system calls of the real
// process.
TEST_F(ToolAdminTest, InitPutsWhatItMadeOnTheDiskBeforeItSaysSo) {
    std::string reason;
    const TestAccounts* accounts = testAccounts(&reason);
    if (!accounts) GTEST_SKIP() << reason;
    if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace";
    const std::string lock = configFolder + "/" + kLockFileName;
    const std::string varnholt = fs::path(configFolder).parent_path().string();
    fs::remove_all(varnholt);
    // The calls, in order, with the path each descriptor stands for.
    // LeakSanitizer cannot run under ptrace: a sanitizer build's tool
    // leaves its leak check to the other tests.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string noLeakCheck = "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0";
    auto traced = [&](const std::string& name) {
        const std::string calls = scratch.file(name + ".strace");
        const std::string out = scratch.file(name + ".txt");
        int code = ChildProcess({"/usr/bin/strace", "-f", "-y", "-qq", "-E", noLeakCheck, "-e",
                                 "trace=mkdir,fsync,fchmod,fchown,chmod", "-o", calls, helperPath("qor488cfg"), "init",
                                 "--group", accounts->group},
                                out)
                       .wait();
        EXPECT_EQ(code, 0) << textOf(out);
        return readLines(calls);
    };
    auto lastIndexOf = [](const std::vector<std::string>& calls, const std::string& call) {
        for (size_t i = calls.size(); i-- > 0;)
            if (contains(calls[i], call)) return static_cast<long>(i);
        return -1L;
    };
    auto syncedAfter = [&](const std::vector<std::string>& calls, const std::string& path, long after) {
        for (long i = after + 1; i < static_cast<long>(calls.size()); ++i)
            if (contains(calls[i], "fsync(") && contains(calls[i], "<" + path + ">) = 0")) return true;
        return false;
    };

    std::vector<std::string> made = traced("made");
    if (lastIndexOf(made, "mkdir(") < 0) GTEST_SKIP() << "strace shows no calls here";
    for (const std::string& folder : {varnholt, configFolder}) {
        long created = lastIndexOf(made, "mkdir(\"" + folder + "\", 0755) = 0");
        ASSERT_GE(created, 0) << folder;
        EXPECT_TRUE(syncedAfter(made, folder, created)) << folder;
        EXPECT_TRUE(syncedAfter(made, fs::path(folder).parent_path().string(), created)) << folder;
    }
    EXPECT_TRUE(syncedAfter(made, lock, lastIndexOf(made, "<" + lock + ">, 0666) = 0")));
    EXPECT_TRUE(syncedAfter(made, configFolder, lastIndexOf(made, "<" + lock + ">")));

    // A repair of an existing folder: the lock file's mode, then the rest.
    ASSERT_EQ(chmod(lock.c_str(), 0600), 0);
    std::vector<std::string> repaired = traced("repaired");
    long changed = lastIndexOf(repaired, "fchmod(");
    ASSERT_GE(changed, 0);
    EXPECT_TRUE(syncedAfter(repaired, lock, changed));
    EXPECT_TRUE(syncedAfter(repaired, configFolder, changed));
}

TEST_F(ToolAdminTest, InitGroupNeverFollowsALinkAtTheFolderAndRefusesAFolderOfAnother) {
    std::string reason;
    const TestAccounts* accounts = testAccounts(&reason);
    if (!accounts) GTEST_SKIP() << reason;
    // A root-only folder behind a link planted at the folder's name.
    const std::string secret = scratch.file("secret");
    ASSERT_TRUE(fs::create_directory(secret));
    ASSERT_EQ(chmod(secret.c_str(), 0700), 0);
    fs::remove_all(configFolder);
    ASSERT_EQ(symlink(secret.c_str(), configFolder.c_str()), 0);
    ToolRun linked = tool({"init", "--group", accounts->group});
    EXPECT_EQ(linked.exitCode, 4);
    EXPECT_TRUE(contains(linked.output, configFolder + " is a symbolic link, not a folder: it is not followed"))
        << linked.output;
    EXPECT_EQ(modeOf(secret), 0700u);
    struct stat info;
    ASSERT_EQ(stat(secret.c_str(), &info), 0);
    EXPECT_EQ(info.st_gid, 0u);
    ASSERT_EQ(unlink(configFolder.c_str()), 0);

    // Only the folder's owner sets it up for a group; root takes back a
    // folder that a member owns.
    ASSERT_TRUE(fs::create_directory(configFolder));
    ASSERT_TRUE(openPathToOthers(configFolder));
    ASSERT_TRUE(openPathToOthers(scratch.path()));
    ToolRun refused = toolAs(accounts->member, {"init", "--group", accounts->group});
    EXPECT_EQ(refused.exitCode, 4);
    EXPECT_TRUE(contains(refused.output, configFolder + " belongs to account root, not to you (" +
                                             accounts->member.name + "): run init as root"))
        << refused.output;
    ASSERT_EQ(chown(configFolder.c_str(), accounts->member.uid, accounts->groupId), 0);
    ToolRun taken = tool({"init", "--group", accounts->group});
    EXPECT_EQ(taken.exitCode, 0) << taken.output;
    EXPECT_TRUE(contains(taken.output, "folder " + configFolder + ": now owner root, group " + accounts->group +
                                           ", mode 2775 (was owner " + accounts->member.name))
        << taken.output;
    ASSERT_EQ(stat(configFolder.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
}

TEST_F(ToolAdminTest, ApplyReadsADocumentFromStandardInput) {
    stationFile();
    const std::string program = helperPath("qor488cfg");
    const std::string document = scratch.file("lab.json");
    writeFile(document, "{\"schema\": 1, \"devices\": [{\"device\": 4, \"keys\": {\"DeviceName\": \"DVM\"}}]}");
    const std::string out = scratch.file("apply.txt");
    int code = ChildProcess({"/bin/sh", "-c", "cat '" + document + "' | '" + program + "' apply -"}, out).wait();
    EXPECT_EQ(code, 0) << textOf(out);
    EXPECT_EQ(textOf(out), "changed: [DEV4]\n");
    EXPECT_TRUE(contains(tool({"show", "device", "4"}).output, "DVM"));
    // An export piped back is no change.
    code = ChildProcess({"/bin/sh", "-c", "'" + program + "' export | '" + program + "' apply /dev/stdin"}, out).wait();
    EXPECT_EQ(code, 0) << textOf(out);
    EXPECT_EQ(textOf(out), "the configuration already matches /dev/stdin; nothing changed\n");
}
#endif

}  // namespace
