// Proof under load and faults with real processes: concurrent transactions,
// holders and writers killed at random moments, I/O faults on commit and
// bad input. QOR_STRESS_LONG=1 runs the long mode (more processes, trials).
#include "helpers/ini_fixture.h"
#include "helpers/library_fixture.h"
#include "helpers/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

bool longMode() {
    const char* mode = std::getenv("QOR_STRESS_LONG");
    return mode && std::strcmp(mode, "1") == 0;
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

int leftoverTemporaries(const std::string& folder) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (startsWith(entry.path().filename().string(), "ini$$")) ++count;
    return count;
}

// The board name a "load" line reports.
long nameOf(const std::string& loadLine) {
    size_t at = loadLine.find("name=");
    return at == std::string::npos ? -1 : std::strtol(loadLine.c_str() + at + 5, nullptr, 10);
}

class ReliabilityTest : public LibraryTest {
protected:
    void setCounter(long value) {
        run({"lock", ";", "set", "0", "2", "name", std::to_string(value), ";", "commit", ";", "unlock"});
    }
};

TEST_F(ReliabilityTest, ManyProcessesLoseNoTransaction) {
#ifdef _WIN32
    const int processes = longMode() ? 16 : 4, times = longMode() ? 100 : 15;
#else
    const int processes = 16, times = 200;
#endif
    setCounter(0);
    auto started = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (int i = 0; i < processes; ++i)
        children.push_back(start({"counter", "0", std::to_string(times)}, scratch.file("c" + std::to_string(i))));
    for (auto& child : children) EXPECT_EQ(child->wait(), 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    for (int i = 0; i < processes; ++i) EXPECT_EQ(readLines(scratch.file("c" + std::to_string(i)))[1], "counter 0");
    Lines after = run({"lock", ";", "load", "0", "0", ";", "load", "0", "1"});
    EXPECT_EQ(nameOf(after[1]), processes * times);
    EXPECT_EQ(nameOf(after[2]), processes * times);  // the backup went with every commit
    std::printf("%d processes x %d transactions: %.2f s, %.0f transactions/s\n", processes, times, seconds,
                processes * times / seconds);
}

// Kills a committing process at random moments: while it waits for or holds
// the lock, in the middle of a commit, between transactions. Every time the
// next process gets the lock, and the file parses and holds the last
// committed value or the one whose commit the kill cut short; the commits
// go on succeeding and the temporaries of killed writers do not pile up.
TEST_F(ReliabilityTest, KilledWritersLeaveAWholeFileAndTheLockFree) {
#ifdef _WIN32
    const int trials = longMode() ? 100 : 15;
#else
    const int trials = longMode() ? 5000 : 500;
#endif
    setCounter(0);
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> delayMs(1, 40);
    long expected = 0;
    int abandoned = 0;
    for (int trial = 0; trial < trials; ++trial) {
        std::string out = scratch.file("w" + std::to_string(trial));
        auto writer = start({"committer", "0"}, out);
        ASSERT_TRUE(waitForLine(out, "loaded", 20000));
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        writer->kill();
        long committed = expected;
        for (const std::string& line : readLines(out)) {
            ASSERT_FALSE(startsWith(line, "committer ")) << line;  // no commit failed
            if (startsWith(line, "committed ")) committed = std::strtol(line.c_str() + 10, nullptr, 10);
        }
        Lines check = run({"lock", "5000", ";", "load", "0", "0", ";", "load", "0", "1", ";", "unlock"});
        ASSERT_EQ(check.size(), 4u);
        ASSERT_TRUE(check[0] == "lock 0" || check[0] == "lock 50551") << check[0];
        abandoned += check[0] == "lock 50551";
        ASSERT_TRUE(startsWith(check[1], "load 0 ")) << check[1];
        ASSERT_TRUE(startsWith(check[2], "load 0 ")) << check[2];
        long now = nameOf(check[1]);
        ASSERT_TRUE(now == committed || now == committed + 1) << "trial " << trial << ": " << now << " after "
                                                              << committed;
        ASSERT_EQ(nameOf(check[2]), now) << "working and backup sections from different commits";
        ASSERT_EQ(loadText(parse("").get(), readFile(iniPath())), 0);
        expected = now;
    }
    // Each commit removes what dead writers left before it takes a name.
    int leftovers = leftoverTemporaries(configFolder);
    EXPECT_LE(leftovers, 2);
    std::printf("%d writers killed; last value %ld; lock taken over from a dead holder %d times; %d temporary files "
                "left by killed writers\n",
                trials, expected, abandoned, leftovers);
}

TEST_F(ReliabilityTest, HoldersKilledWhileHoldingNeverBlockTheNext) {
#ifdef _WIN32
    const int trials = longMode() ? 100 : 20;
#else
    const int trials = longMode() ? 500 : 100;
#endif
    int abandoned = 0;
    for (int trial = 0; trial < trials; ++trial) {
        std::string out = scratch.file("h" + std::to_string(trial));
        auto holder = start({"lock", ";", "set", "0", "2", "name", "dirty", ";", "hold", "600000"}, out);
        ASSERT_TRUE(waitForLine(out, "held ", 20000));
        holder->kill();
        Lines check = run({"lock", "5000", ";", "load", "0", "0", ";", "unlock"});
        ASSERT_TRUE(check[0] == "lock 0" || check[0] == "lock 50551") << check[0];
        abandoned += check[0] == "lock 50551";
        // The holder's uncommitted change died with it.
        ASSERT_FALSE(check[1].find("name=dirty") != std::string::npos) << check[1];
    }
    std::printf("%d holders killed while holding the lock; taken over as abandoned %d times\n", trials, abandoned);
}

TEST_F(ReliabilityTest, SweepOfBoardNumbersSelectorsAndRapidRegistration) {
    Lines lines = run({"lock", ";", "sweep", ";", "unterminated", ";", "unlock", ";", "flicker", "50"});
    EXPECT_EQ(lines[1], "sweep failures=0");
    // A board name that fills its field is written whole and read back cut
    // to 31 characters; a device name without its NUL is refused.
    EXPECT_EQ(lines[2], "unterminated save=0 load=0 name=" + std::string(31, 'N') + " device=-1");
    EXPECT_EQ(lines[4], "flicker 0 50");
}

// The file as the library's default, with `edit` applied to [GPIB0].
std::string defaultWith(const std::string& from, const std::string& to, const std::string& defaults) {
    std::string text = defaults;
    size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST_F(ReliabilityTest, BadFilesLoadWithoutHarm) {
    run({"lock", ";", "unlock"});
    const std::string defaults = readFile(iniPath());
    std::mt19937 random(7);
    std::string noise(64 * 1024, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    std::string huge = defaultWith("BoardName=None", "BoardName=" + std::string(100000, 'N'), defaults);
    std::string nul = defaultWith("BoardType=0xFF", std::string("Board\0Type=0x1A", 15), defaults);
    std::string range = defaultWith("PAD=0\r\n", "PAD=99\r\n", defaults);
    struct Case {
        const char* name;
        std::string text;
        const char* load;  // the start of the "load 0 0" line
    } cases[] = {
        {"random bytes", noise, "load -50150 "},
        {"100000-byte value", huge, "load 0 idx=0 type=0xFF tmo=13 pad=0 sad=0 vendor=0 name=NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN\n"},
        {"NUL byte inside a key", nul, "load -50150 "},
        {"UTF-32 LE mark", std::string("\xFF\xFE\0\0[GPIB0]", 11), "load 0 idx=0 type=0xFF"},
        {"UTF-32 BE mark", std::string("\0\0\xFE\xFF[GPIB0]", 11), "load 0 idx=0 type=0xFF"},
        {"out-of-range PAD", range, "load 0 idx=0 type=0xFF tmo=13 pad=99 "},
    };
    for (const Case& c : cases) {
        writeFile(iniPath(), c.text);
        Lines lines = run({"lock", ";", "load", "0", "0", ";", "unlock"});
        ASSERT_EQ(lines.size(), 3u) << c.name;
        EXPECT_TRUE(startsWith(lines[1] + "\n", c.load)) << c.name << ": " << lines[1];
    }
    // A record read out of range is refused by the writer: nothing is committed.
    writeFile(iniPath(), range);
    EXPECT_EQ(run({"lock", ";", "set", "0", "0", ";", "commit", ";", "unlock"}),
              (Lines{"lock 0", "set -1", "commit 0", "unlock"}));
    EXPECT_EQ(readFile(iniPath()), range);
}

#ifndef _WIN32
// Files up to the 64 MiB limit load and serve; a larger one (a sparse 2 GiB
// file costs nothing to make) is refused before it is read, and kept.
TEST_F(ReliabilityTest, ASixtyMegabyteFileLoadsAndALargerOneIsRefusedUnread) {
    run({"lock", ";", "unlock"});
    std::string text = readFile(iniPath());
    text.reserve(text.size() + 60u * 1024 * 1024 + 128);
    text += "\r\n[BULK]\r\n";
    for (int n = 0; text.size() < 60u * 1024 * 1024; ++n)
        text += "key" + std::to_string(n) + "=" + std::string(90, 'v') + "\r\n";
    writeFile(iniPath(), text);
    auto started = std::chrono::steady_clock::now();
    Lines lines = run({"lock", ";", "load", "2", "0", ";", "unlock"});
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_TRUE(startsWith(lines[1], "load 0 idx=2 ")) << lines[1];
    std::printf("60 MiB gpib.ini: start-up load, lock (reload) and LoadBoard in %.2f s\n", seconds);

    ASSERT_EQ(truncate(iniPath().c_str(), 2LL << 30), 0);
    EXPECT_EQ(run({"lock", "0", ";", "unlock"}), (Lines{"lock -50150", "unlock"}));
    EXPECT_EQ(fs::file_size(iniPath()), 2ull << 30);
    EXPECT_NE(readFile(scratch.file("stderr.txt")).find("[store] GpibIniInstance: " + iniPath() + ": larger than the 64 MiB"),
              std::string::npos);
}

// A file just under the load's bound, of sections the writer gives a blank
// line each: the commit's text would pass the bound, and every later start
// would fail. The commit is refused and the file keeps its old text.
TEST_F(ReliabilityTest, ACommitLargerThanALoadAcceptsIsRefusedAndTheFileKept) {
    run({"lock", ";", "unlock"});
    std::string text = readFile(iniPath());
    const size_t bound = 64u * 1024 * 1024;
    text.reserve(bound);
    for (int n = 0; text.size() < bound - 256 * 1024; ++n)
        text += "[BULK" + std::to_string(n) + "]\r\nKey=" + std::string(200, 'v') + "\r\n";
    writeFile(iniPath(), text);
    EXPECT_EQ(run({"lock", ";", "set", "0", "2", "name", "grown", ";", "commit", ";", "unlock"}),
              (Lines{"lock 0", "set 0", "commit -1", "unlock"}));
    EXPECT_TRUE(readFile(iniPath()) == text);
    EXPECT_EQ(listFolder(configFolder), std::string(kLockFileName) + " gpib.ini");
    EXPECT_NE(readFile(scratch.file("stderr.txt"))
                  .find(iniPath() + ": not saved: its text would be larger than the 64 MiB a configuration file may have"),
              std::string::npos);
    EXPECT_EQ(run({"lock", ";", "load", "0", "0"}), (Lines{"lock 0", "load 0 idx=0 type=0xFF tmo=13 pad=0 sad=0 vendor=0 name=None"}));
}
#endif

TEST_F(ReliabilityTest, EveryMissingBoardKeyMakesTheBoardAbsent) {
    run({"lock", ";", "unlock"});
    const std::string defaults = readFile(iniPath());
    size_t start = defaults.find("[GPIB0]\r\n") + 9, end = defaults.find("\r\n\r\n", start) + 2;
    std::string section = defaults.substr(start, end - start);
    for (size_t at = 0; at < section.size();) {
        size_t lineEnd = section.find("\r\n", at) + 2;
        std::string line = section.substr(at, lineEnd - at);
        std::string text = defaults;
        text.erase(start + at, line.size());
        writeFile(iniPath(), text);
        Lines lines = run({"lock", ";", "load", "0", "0", ";", "load", "1", "0"});
        EXPECT_TRUE(startsWith(lines[1], "load -50150 ")) << "without " << line;
        EXPECT_TRUE(startsWith(lines[2], "load 0 ")) << "without " << line;
        at = lineEnd;
    }
}

#ifndef _WIN32
// I/O faults on commit. Each leaves the old file byte-identical and no
// temporary file, and the commit reports a negative status.
class CommitFaultTest : public ReliabilityTest {
protected:
    void SetUp() override {
        ReliabilityTest::SetUp();
        run({"lock", ";", "unlock"});
        before = readFile(iniPath());
    }
    void TearDown() override {
        unsetenv("QOR_CLIENT_FSIZE");
        unsetenv("QOR_CLIENT_UID");
        ReliabilityTest::TearDown();
    }
    // A board change and its commit; the commit's status.
    std::string commitChange() {
        Lines lines = run({"lock", ";", "set", "0", "2", "tmo", "11", ";", "commit", ";", "unlock"});
        return lines.size() == 4 ? lines[2] : "no commit line";
    }
    void expectUntouched(const std::string& commit) {
        EXPECT_TRUE(startsWith(commit, "commit -")) << commit;
        EXPECT_EQ(readFile(iniPath()), before);
        EXPECT_EQ(leftoverTemporaries(configFolder), 0);
    }
    // Permissions bind only a process that is not root: run the clients as
    // nobody, with the folders above the configuration open to it.
    bool asUnprivilegedUser() {
        if (geteuid() != 0) return true;
        for (fs::path p = configFolder; p != p.root_path() && p.filename() != "tmp"; p = p.parent_path())
            if (chmod(p.c_str(), 0755) != 0) return false;
        setenv("QOR_CLIENT_UID", "65534", 1);
        return true;
    }
    std::string before;
};

TEST_F(CommitFaultTest, FileSizeLimit) {
    setenv("QOR_CLIENT_FSIZE", "4096", 1);  // below the file's 7161 bytes
    expectUntouched(commitChange());
}

TEST_F(CommitFaultTest, DiskFull) {
    // A small file system of its own, filled up but for less than a file.
    std::string command = "mount -t tmpfs -o size=64k qor488-full '" + configFolder + "' 2>/dev/null";
    if (geteuid() != 0 || std::system(command.c_str()) != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root and mount rights)";
    writeFile(iniPath(), before);
    std::string filler = scratch.file("filler");
    // dd stops at the full disk, the point of it; the filler must be there.
    EXPECT_EQ(std::system(("dd if=/dev/zero of='" + configFolder + "/filler' bs=1k count=64 2>/dev/null; test -s '" +
                           configFolder + "/filler'")
                              .c_str()),
              0);
    std::string commit = commitChange();
    fs::remove(configFolder + "/filler");
    EXPECT_TRUE(startsWith(commit, "commit -")) << commit;
    EXPECT_EQ(readFile(iniPath()), before);
    EXPECT_EQ(leftoverTemporaries(configFolder), 0);
    EXPECT_EQ(std::system(("umount '" + configFolder + "'").c_str()), 0) << configFolder << " stays mounted";
}

TEST_F(CommitFaultTest, ReadOnlyFile) {
    ASSERT_TRUE(asUnprivilegedUser());
    ASSERT_EQ(chmod(configFolder.c_str(), 0777), 0);
    ASSERT_EQ(chmod(iniPath().c_str(), 0444), 0);
    expectUntouched(commitChange());
}

TEST_F(CommitFaultTest, ReadOnlyFolder) {
    ASSERT_TRUE(asUnprivilegedUser());
    ASSERT_EQ(chmod(iniPath().c_str(), 0666), 0);
    ASSERT_EQ(chmod(configFolder.c_str(), 0555), 0);
    expectUntouched(commitChange());
}

TEST_F(CommitFaultTest, FolderGoneBeforeTheCommit) {
    std::string out = scratch.file("late");
    auto client = start({"lock", ";", "set", "0", "2", "tmo", "11", ";", "waitfile", scratch.file("go"), ";", "commit",
                         ";", "unlock"},
                        out);
    ASSERT_TRUE(waitForLine(out, "set 0"));
    std::string away = configFolder + ".away";
    fs::rename(configFolder, away);
    writeFile(scratch.file("go"), "");
    EXPECT_EQ(client->wait(), 0);
    Lines lines = readLines(out);
    EXPECT_TRUE(startsWith(lines[4], "commit -")) << lines[4];
    EXPECT_FALSE(fs::exists(configFolder));
    fs::rename(away, configFolder);
    EXPECT_EQ(readFile(iniPath()), before);
    EXPECT_EQ(leftoverTemporaries(configFolder), 0);
}

TEST_F(CommitFaultTest, PathOverTheLimitFailsCleanly) {
    std::string deep = scratch.path() + "/" + std::string(200, 'd') + "/" + std::string(60, 'e');
    fs::create_directories(deep + "/Varnholt/Qor-488.2");
    setenv("PROGRAMDATA", deep.c_str(), 1);
    EXPECT_EQ(run({"lock", "0", ";", "unlock"}), (Lines{"lock -50150", "unlock"}));
    EXPECT_TRUE(fs::is_empty(deep + "/Varnholt/Qor-488.2"));
}

TEST_F(CommitFaultTest, TargetReplacedByALink) {
    // A link in place of gpib.ini is neither written through nor replaced:
    // the commit fails and both the link and the file it names stay.
    std::string victim = scratch.file("victim.ini");
    writeFile(victim, before);
    std::string out = scratch.file("late-link");
    auto client = start({"lock", ";", "set", "0", "2", "tmo", "11", ";", "waitfile", scratch.file("go"), ";", "commit",
                         ";", "unlock"},
                        out);
    ASSERT_TRUE(waitForLine(out, "set 0"));
    fs::remove(iniPath());
    fs::create_symlink(victim, iniPath());
    writeFile(scratch.file("go"), "");
    EXPECT_EQ(client->wait(), 0);
    EXPECT_TRUE(startsWith(readLines(out)[4], "commit -")) << readLines(out)[4];
    EXPECT_EQ(readFile(victim), before);
    EXPECT_TRUE(fs::is_symlink(iniPath()));
    EXPECT_EQ(leftoverTemporaries(configFolder), 0);
}

TEST_F(CommitFaultTest, TemporaryNamesThatAreLinks) {
    std::string victim = scratch.file("victim.txt");
    writeFile(victim, "keep");
    for (int n = 0; n < 5; ++n) fs::create_symlink(victim, configFolder + "/ini$$" + std::to_string(n) + ".TMP");
    EXPECT_EQ(commitChange(), "commit 0");
    EXPECT_EQ(readFile(victim), "keep");
    EXPECT_EQ(leftoverTemporaries(configFolder), 5);  // the links, left as they were
    EXPECT_TRUE(readFile(iniPath()).find("TMO = \"1sec\"") != std::string::npos);
}
#endif

}  // namespace
