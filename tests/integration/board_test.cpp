// Board operations, device and board templates and version checks through
// the real shared library.
#include "helpers/library_fixture.h"
#include "store/default_contents.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

using Lines = std::vector<std::string>;

// The fields of a board nobody has configured, as the helper prints them; expected lines put the
// index in front. Type 0xFF is what marks such a board as absent.
const std::string kDefaultBoard = "type=0xFF tmo=13 pad=0 sad=0 vendor=0 name=None";

// Saves with selector 2, commits, then reads back in a second run with selectors 0 and 1, which
// must agree because nothing is pending there.
TEST_F(LibraryTest, SaveAndCommitReachTheFileAndAFreshProcess) {
    EXPECT_EQ(run({"lock", ";", "set", "2", "2", "tmo", "12", "type", "0x5B", "name", "Bench", ";", "commit", ";",
                   "unlock"}),
              (Lines{"lock 0", "set 0", "commit 0", "unlock"}));
    std::string text = readFile(iniPath());
    // Searching from the section's header keeps a TMO line of an earlier board from satisfying the
    // check. Timeout code 12 is stored as the text "3sec".
    size_t section = text.find("[GPIB2]\r\n");
    ASSERT_NE(section, std::string::npos);
    EXPECT_NE(text.find("TMO = \"3sec\"", section), std::string::npos);
    EXPECT_NE(text.find("[BACKUPGPIB2]"), std::string::npos);
    EXPECT_EQ(text.find("ini$$"), std::string::npos);
    EXPECT_EQ(run({"lock", ";", "load", "2", "0", ";", "load", "2", "1", ";", "interfaces"}),
              (Lines{"lock 0", "load 0 idx=2 type=0x5B tmo=12 pad=0 sad=0 vendor=0 name=Bench",
                     "load 0 idx=2 type=0x5B tmo=12 pad=0 sad=0 vendor=0 name=Bench", "interfaces 0 2"}));
}

// Unlocking without a commit drops the pending pad 9: the second lock of the same process sees the
// default board again, and the file still holds the built-in default text byte for byte.
TEST_F(LibraryTest, UncommittedChangesAreGoneAfterTheNextLock) {
    EXPECT_EQ(run({"lock", ";", "set", "1", "0", "pad", "9", ";", "unlock", ";", "lock", ";", "load", "1", "0"}),
              (Lines{"lock 0", "set 0", "unlock", "lock 0", "load 0 idx=1 " + kDefaultBoard}));
    EXPECT_EQ(readFile(iniPath()), std::string(defaultGpibIni().bytes, defaultGpibIni().length));
}

TEST_F(LibraryTest, CommitWithoutChangesWritesNothing) {
    run({"lock"});
    // The added comment is a probe. A rewrite would lose it even if all settings stayed the same,
    // so equal bytes show that the commit skipped the write.
    writeFile(iniPath(), readFile(iniPath()) + "; a comment the writer would drop\r\n");
    std::string before = readFile(iniPath());
    EXPECT_EQ(run({"lock", ";", "commit"}), (Lines{"lock 0", "commit 0"}));
    EXPECT_EQ(readFile(iniPath()), before);
}

TEST_F(LibraryTest, OutOfRangeSaveFailsAndNothingIsWritten) {
    // Pad 31 is one past the highest address accepted. The refused save leaves nothing pending, so
    // the commit still succeeds and the board reads as default.
    EXPECT_EQ(run({"lock", ";", "set", "0", "0", "pad", "31", ";", "commit", ";", "load", "0", "0"}),
              (Lines{"lock 0", "set -1", "commit 0", "load 0 idx=0 " + kDefaultBoard}));
}

TEST_F(LibraryTest, ListsNewBoardsAndRemoval) {
    // With no board configured, loadall finds none while loadarray still returns the four slots
    // asked for, and `new` offers index 0. Index 200 is out of range and yields an error together
    // with a default board.
    EXPECT_EQ(run({"lock", ";", "loadall", "0", "4", ";", "loadarray", "0", "4", "1", ";", "new", ";", "load", "200",
                   "0"}),
              (Lines{"lock 0", "loadall 0 count=0", "loadarray 0 count=4 0 1 2 3", "new 0 idx=0 " + kDefaultBoard,
                     "load -50150 idx=0 " + kDefaultBoard}));
    // Boards 0 to 3 are taken, so `new` moves on to 4. Removing board 3 afterwards leaves 0, 1 and
    // 2 in the interface list; board 1 counts despite its different type.
    EXPECT_EQ(run({"lock", ";", "set", "0", "2", "type", "0x5B", ";", "set", "1", "2", "type", "0x61", ";", "set",
                   "2", "2", "type", "0x5B", ";", "set", "3", "2", "type", "0x5B", ";", "new", ";", "loadall", "0",
                   "10", ";", "remove", "3", "2", ";", "interfaces", ";", "commit"}),
              (Lines{"lock 0", "set 0", "set 0", "set 0", "set 0", "new 0 idx=4 " + kDefaultBoard,
                     "loadall 0 count=4 0 1 2 3", "remove 0", "interfaces 0 0,1,2", "commit 0"}));
    std::string text = readFile(iniPath());
    // Removal keeps the section and sets its type back to 0xFF, so the header must still be found
    // here.
    size_t gpib3 = text.find("[GPIB3]");
    EXPECT_NE(text.find("BoardType = \"0xFF\"", gpib3), std::string::npos);
}

TEST_F(LibraryTest, LowerCaseFfCountsAsConfigured) {
    run({"lock"});
    std::string text = readFile(iniPath());
    // Replaces the first match, which belongs to board 0; both spellings are 14 characters long.
    // The marker for an absent board is compared as text, so 0xff no longer matches it and board 0
    // is listed.
    text.replace(text.find("BoardType=0xFF"), 14, "BoardType=0xff");
    writeFile(iniPath(), text);
    EXPECT_EQ(run({"lock", ";", "interfaces"}), (Lines{"lock 0", "interfaces 0 0"}));
}

TEST_F(LibraryTest, TheFrameGuardsEveryExport) {
    // Load and save take different selectors: 1 is valid for a load but not for a save, 2 the
    // other way round, and -1 for neither. One of the null calls is expected to succeed, hence the
    // single 0 in that row.
    EXPECT_EQ(run({"frame", "5", ";", "frame", "-7", ";", "lock", ";", "nulls", ";", "selectors"}),
              (Lines{"frame kept", "frame kept", "lock 0",
                     "nulls -50004 -50004 -50004 0 -50004 -50004 -50004 -50004 -50004",
                     "selectors load2=-50003 save1=-50003 load2=-50003 save2=0 load-1=-50003 save-1=-50003"}));
}

TEST_F(LibraryTest, ConcurrentTransactionsLoseNoUpdate) {
#ifdef _WIN32
    const int processes = 3, times = 10;
#else
    const int processes = 8, times = 50;
#endif
    // The board's name serves as the shared counter and has to start as a number.
    run({"lock", ";", "set", "0", "2", "name", "0", ";", "commit", ";", "unlock"});
    std::vector<std::unique_ptr<ChildProcess>> children;
    // All children are started before the first wait so that their transactions overlap. Each gets
    // its own output file, since they would otherwise mix their lines.
    for (int i = 0; i < processes; ++i)
        children.push_back(start({"counter", "0", std::to_string(times)}, scratch.file("c" + std::to_string(i))));
    for (auto& child : children) EXPECT_EQ(child->wait(), 0);
    for (int i = 0; i < processes; ++i) EXPECT_EQ(readLines(scratch.file("c" + std::to_string(i)))[1], "counter 0");
    // Every increment must survive: 8 processes with 50 rounds each end at 400, on Windows 3 with
    // 10 at 30. Two transactions that read the same old value would leave a smaller number.
    EXPECT_EQ(run({"lock", ";", "load", "0", "1"}),
              (Lines{"lock 0", "load 0 idx=0 " + std::string("type=0xFF tmo=13 pad=0 sad=0 vendor=0 name=") +
                                   std::to_string(processes * times)}));
}

TEST_F(LibraryTest, DeviceTemplates) {
    // Name lookup ignores case, so dev5 finds DEV5. Id 33 has no template until one is saved, as
    // happens for id 40. A new name is not found by devname within this transaction, although
    // devid 0 already returns ZERO.
    EXPECT_EQ(run({"lock", ";", "devname", "dev5", ";", "devname", "nosuch", ";", "devid", "33", ";", "devid", "17",
                   ";", "setdev", "40", "7", "scope", ";", "devname", "scope", ";", "setdev", "0", "3", "ZERO", ";",
                   "devid", "0", ";", "devname", "ZERO", ";", "commit"}),
              (Lines{"lock 0", "devname 0 idx=5 connect=0 pad=5 tmo=13 name=DEV5",
                     "devname -1 idx=0 connect=0 pad=0 tmo=0 name=", "devid -1 idx=0 connect=0 pad=0 tmo=0 name=",
                     "devid 0 idx=17 connect=1 pad=1 tmo=13 name=DEV17", "setdev 0",
                     "devname -1 idx=0 connect=0 pad=0 tmo=0 name=", "setdev 0",
                     "devid 0 idx=0 connect=0 pad=3 tmo=13 name=ZERO", "devname -1 idx=0 connect=0 pad=0 tmo=0 name=",
                     "commit 0"}));
    EXPECT_NE(readFile(iniPath()).find("[DEV40]"), std::string::npos);
    // Device lookups need the lock: without it the call fails with -50102 and an empty template.
    EXPECT_EQ(run({"devid", "1"}), (Lines{"devid -50102 idx=0 connect=0 pad=0 tmo=0 name="}));
}

TEST_F(LibraryTest, BoardTemplatesInFilesOfTheCallersChoice) {
    std::string path = scratch.file("templates.ini");
    // Works without the lock, as the file is the caller's. The first read succeeds with defaults
    // although the file does not exist yet. Saving as gpib1 and reading as GPIB1 reach the same
    // section, and the refused pad 31 leaves the stored 4 alone.
    EXPECT_EQ(run({"gettemplate", "gpib1", path, ";", "settemplate", "gpib1", path, "4", ";", "gettemplate", "GPIB1",
                   path, ";", "settemplate", "GPIB1", path, "31"}),
              (Lines{"gettemplate 0 idx=1 " + kDefaultBoard, "settemplate 0",
                     "gettemplate 0 idx=1 type=0xFF tmo=13 pad=4 sad=0 vendor=0 name=None", "settemplate -1"}));
    std::string text = readFile(path);
    EXPECT_NE(text.find("PAD = \"4\""), std::string::npos);
    // Two failures that differ in what they hand back: an unknown section name gives a default
    // board, whereas a file in a folder that does not exist gives a zeroed one.
    EXPECT_EQ(run({"gettemplate", "GPIB9", path}), (Lines{"gettemplate -1 idx=0 " + kDefaultBoard}));
    EXPECT_EQ(run({"gettemplate", "GPIB0", scratch.file("missing/t.ini")}),
              (Lines{"gettemplate -1 idx=0 type=0x00 tmo=0 pad=0 sad=0 vendor=0 name="}));
}

// A template file at the longest path allowed is written through its
// temporary, whose name is longer still; a path one character longer is
// refused, and the log says why.
TEST_F(LibraryTest, ATemplateAtTheLongestAllowedPathIsWrittenAndALongerOneRefused) {
    // fileAtLength also creates the folders, so length is the one thing that can make the save
    // fail.
    std::string longest = scratch.fileAtLength("t.ini", 260);
    EXPECT_EQ(run({"settemplate", "GPIB1", longest, "4", ";", "gettemplate", "GPIB1", longest}),
              (Lines{"settemplate 0", "gettemplate 0 idx=1 type=0xFF tmo=13 pad=4 sad=0 vendor=0 name=None"}));
    std::string tooLong = scratch.fileAtLength("t.ini", 261);
    EXPECT_EQ(run({"settemplate", "GPIB1", tooLong, "4"}), (Lines{"settemplate -1"}));
    std::string log = readFile(scratch.file("stderr.txt"));
    EXPECT_NE(log.find("the path is 261 characters long, longer than the 260 a configuration file's path may have"),
              std::string::npos)
        << log;
}

// A name the reader would cut or trim would put other sections in the file
// (with a null path: a configured board in gpib.ini for every driver).
TEST_F(LibraryTest, BoardTemplatesRefuseSectionNamesTheFileCannotHold) {
    std::string path = scratch.file("templates.ini");
    ASSERT_EQ(run({"settemplate", "LAB", path, "4"}), (Lines{"settemplate 0"}));
    // Makes sure gpib.ini is there before its text is recorded for the comparison at the end.
    run({"lock", ";", "unlock"});
    const std::string templateBefore = readFile(path), iniBefore = readFile(iniPath());
    // Covers a closing bracket, line breaks, blanks at either end and the empty name. The first
    // entry would end its own header early and start a section for board 0.
    const char* names[] = {"LAB]\r\n[GPIB0", "LAB]", "LAB\nX", "LAB\rX", " LAB", "LAB ", "LAB\t", ""};
    for (const char* name : names) {
        // "-" stands for a null path, which means gpib.ini. That target needs the lock, so both
        // targets run inside one to make the name the sole reason for refusal.
        for (const std::string& where : {path, std::string("-")}) {
            SCOPED_TRACE(std::string(name) + " in " + where);
            EXPECT_EQ(run({"lock", ";", "settemplate", name, where, "7", ";", "unlock"}),
                      (Lines{"lock 0", "settemplate -1", "unlock"}));
            EXPECT_NE(readFile(scratch.file("stderr.txt")).find("the section name is empty, begins or ends with a blank"),
                      std::string::npos);
        }
    }
    EXPECT_EQ(readFile(path), templateBefore);
    EXPECT_EQ(readFile(iniPath()), iniBefore);
    // An opening bracket inside the name reads back as it was written.
    EXPECT_EQ(run({"settemplate", "LAB[2", path, "5", ";", "gettemplate", "LAB[2", path}),
              (Lines{"settemplate 0", "gettemplate 0 idx=0 type=0xFF tmo=13 pad=5 sad=0 vendor=0 name=None"}));
}

#ifndef _WIN32
// gpib.ini is written only as a commit, under the lock, and the lock's
// file holds no configuration: neither is a template file under any name.
TEST_F(LibraryTest, BoardTemplatesRefuseThePathsOfTheConfigurationAndItsLock) {
    run({"lock", ";", "unlock"});
    const std::string ini = iniPath(), lock = configFolder + "/" + kLockFileName;
    ASSERT_EQ(::symlink(ini.c_str(), scratch.file("link.ini").c_str()), 0);
    ASSERT_EQ(::link(ini.c_str(), scratch.file("hard.ini").c_str()), 0);
    // Four of these reach gpib.ini by different spellings or links, so comparing path text would
    // miss some of them; the hard link has no trace of the original name at all.
    const std::string paths[] = {ini, configFolder + "/./gpib.ini", scratch.file("link.ini"), scratch.file("hard.ini"),
                                 lock};
    const std::string iniBefore = readFile(ini), lockBefore = readFile(lock);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        // The read is refused as well, and returns a zeroed board instead of defaults.
        EXPECT_EQ(run({"settemplate", "GPIB0", path, "7", ";", "gettemplate", "GPIB0", path}),
                  (Lines{"settemplate -1", "gettemplate -1 idx=0 type=0x00 tmo=0 pad=0 sad=0 vendor=0 name="}));
        EXPECT_NE(readFile(scratch.file("stderr.txt")).find(path + ": the configuration file or its lock's file cannot be"),
                  std::string::npos);
    }
    EXPECT_EQ(readFile(ini), iniBefore);
    EXPECT_EQ(readFile(lock), lockBefore);
    // A null path names gpib.ini, written as a commit.
    EXPECT_EQ(run({"lock", ";", "settemplate", "GPIB0", "-", "7", ";", "unlock", ";", "lock", ";", "load", "0", "0"}),
              (Lines{"lock 0", "settemplate 0", "unlock", "lock 0",
                     "load 0 idx=0 type=0xFF tmo=13 pad=7 sad=0 vendor=0 name=None"}));
}
#endif

// A template file kept in the configuration folder, saved over and over
// while another process commits over and over: each keeps to its own
// temporaries, so every save and every commit succeeds and neither file
// ever gets the other's text.
TEST_F(LibraryTest, TemplateSavesAndCommitsInOneFolderStayApart) {
    run({"lock", ";", "unlock"});
    const std::string path = configFolder + "/lab.ini";
    ASSERT_EQ(run({"settemplate", "LAB", path, "1"}), (Lines{"settemplate 0"}));
    // The saver runs in the background while the 300 commits run in this thread, so the two
    // overlap. Its result is checked after the wait, when its output is complete.
    auto saver = start({"templates", "LAB", path, "300"}, scratch.file("saver"));
    Lines commits = run({"counter", "0", "300"});
    ASSERT_EQ(saver->wait(), 0);
    EXPECT_EQ(readLines(scratch.file("saver")), (Lines{"loaded", "templates failures=0", "unloaded"}))
        << readFile(scratch.file("stderr.txt"));
    EXPECT_EQ(commits, (Lines{"counter 0"}));
    // The counter reaching 300 shows that no commit was lost to a template save.
    EXPECT_EQ(run({"lock", ";", "load", "0", "0"}),
              (Lines{"lock 0", "load 0 idx=0 type=0xFF tmo=13 pad=0 sad=0 vendor=0 name=300"}));
    EXPECT_EQ(readFile(iniPath()).find("[LAB]"), std::string::npos);
    const std::string lab = readFile(path);
    EXPECT_NE(lab.find("[LAB]"), std::string::npos);
    EXPECT_NE(lab.find("PAD = \"30\""), std::string::npos);  // the last save's
#ifdef _WIN32
    // Comparing the whole listing also proves that no temporary of either writer is left behind.
    // Elsewhere than on Windows the lock's file remains and sorts first.
    EXPECT_EQ(listFolder(configFolder), "gpib.ini lab.ini");
#else
    EXPECT_EQ(listFolder(configFolder), std::string(kLockFileName) + " gpib.ini lab.ini");
#endif
}

TEST_F(LibraryTest, VersionRangeAndCheck) {
    // The newest version desired comes first, then the oldest, with the major number in the top
    // byte: 0x0E is 14. A match returns the status passed in (0 or 1), and a negative status such
    // as -3 comes back even when the range does not match. A range below the installed one gives
    // -50571, one above it -50570.
    EXPECT_EQ(run({"version", ";", "compare", "0x1950C062", "0x0F000019", "0", ";", "compare", "0x1950C062",
                   "0x0F000019", "1", ";", "compare", "0x0E000000", "0x0D000000", "1", "Scope", ";", "compare",
                   "0x0E000000", "0x0D000000", "-3", ";", "compare", "0x30000000", "0x20000000", "0"}),
              (Lines{"version 25.5.0f98 15.0.0d25", "compare 0", "compare 1", "compare -50571", "compare -3",
                     "compare -50570"}));
    // The log names the component when the caller gave one, here Scope, and otherwise says "The
    // calling component". It prints the range oldest first, the reverse of the argument order.
    std::string log = readFile(scratch.file("stderr.txt"));
    EXPECT_NE(log.find("[qor488config] version check failed with status = -50571. Component 'Scope' desires the "
                       "range 13.0.0d0 - 14.0.0d0 however the installed range is 15.0.0d25 - 25.5.0f98\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[qor488config] version check failed with status = -50570. The calling component desires the "
                       "range 32.0.0d0 - 48.0.0d0 however the installed range is 15.0.0d25 - 25.5.0f98\n"),
              std::string::npos)
        << log;
}

}  // namespace
