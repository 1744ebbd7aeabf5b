// qor488cfg for a lab: check's findings, restore, dry runs, and export and
// apply between stations.
#include "helpers/temp_folder.h"
#include "helpers/test_accounts.h"
#include "helpers/tool_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Every key a board section needs, so that a fixture section reads.
const char* const kBoardKeys =
    "AUTOPOLL=Yes\nBoardName=B\nBoardType=0x1A\nCICPROT=No\nCompatibleType=0xFF\nEOSchar=0\nEOScmp=7-bit\n"
    "EOSrd=No\nEOSwrt=No\nEOT=Yes\nHSCableLength=Off\nPAD=0\nPPollTime=Default\nSAD=None\nSC=Yes\n"
    "SerialNumber=0xFFFFFFFF\nSRE=No\nTIMING=500nsec\nTMO=10sec\n";  // 19 lines

// Adds to ToolTest what the lab scenarios need: a file of known text to check, shell pipelines,
// the export as text, and the inode of a file. The helpers put their files into the scratch
// folder, apart from the configured gpib.ini, so a test can hand one path to `check` or `apply`
// and compare the other byte for byte.
class ToolLabTest : public ToolTest {
protected:
    // A file of the test's own, with `keys` placed in [GPIB0] and [BACKUPGPIB0].
    std::string fixture(const std::string& text) {
        // The name is fixed, so a second call in one test overwrites the first text. A test that
        // still needs the earlier file has to finish with it before it calls this again.
        std::string path = scratch.file("fixture.ini");
        writeFile(path, text);
        return path;
    }

    // A command line of the shell, for pipes between processes.
    ToolRun shell(const std::string& command) {
        // The counter gives each run a file of its own (shell0.txt, shell1.txt), so a test with
        // several pipelines does not read one's output as another's.
        std::string outFile = scratch.file("shell" + std::to_string(shells_++) + ".txt");
        // The shell's exit code is that of the last command of a pipeline. With `cat ... |
        // qor488cfg check -` it is therefore the tool's own code that comes back.
        int code = ChildProcess({"/bin/sh", "-c", command}, outFile).wait();
        return {code, textOf(outFile)};
    }

    std::string exported() {
        ToolRun r = tool({"export"});
        // EXPECT and not ASSERT: a fatal assertion returns from the function without a value,
        // which does not compile in one that returns a string. After a failed export the test goes
        // on with whatever was printed.
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return r.output;
    }

    // Number of the next shell run. GoogleTest builds a new fixture object for each test, so it
    // starts at 0 each time.
    int shells_ = 0;

#ifndef _WIN32
    // Tells a file that was replaced from one left in place: a new file put under the same name
    // has another inode, even when its bytes are equal. A result of 0 stands for a file that stat
    // cannot reach.
    static ino_t inodeOf(const std::string& path) {
        struct stat info;
        return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
    }
#endif
};

TEST_F(ToolLabTest, CheckNamesWhatTheLibraryDoesSilentlyWithItsLine) {
    std::string text = std::string("[GPIB0]\n") + kBoardKeys +  // lines 1-20
                       "TMO=3sec\n"                              // 21: a key twice
                       "[BACKUPGPIB0]\n" + kBoardKeys +          // 22-41
                       "[GPIB1]\n" + kBoardKeys +                // 42-61
                       "[DEV1]\n"                                // 62
                       "DeviceName=DMM\n"                        // 63
                       "Note Line0001=a\n"                       // 64: read as Note
                       "Other=1\n"                               // 65
                       "Y Line0002=b\n"                          // 66: a part without part 1
                       "[DEV2\n"                                 // 67: broken header
                       "PAD=4\n"                                 // 68: joins [DEV1]
                       "[DEV3]\n"                                // 69
                       "DeviceName=DMM\n"                        // 70: the name of [DEV1]
                       "Long Line0001=ab\n"                      // 71
                       "Other Line0003=cd\n"                     // 72: joined onto Long
                       "[gpib0]\n"                               // 73: [GPIB0] again
                       "PAD=7\n"                                 // 74
                       "[DEV4]\n"                                // 75
                       "DeviceName=scope\n";                     // 76: never found by name
    // The search for BoardType starts at the [GPIB1] header, because the same text stands earlier
    // in [GPIB0] and [BACKUPGPIB0], which must stay ordinary boards. Old and new text are both 14
    // characters without a line end, so no line number moves.
    text.replace(text.find("BoardType=0x1A", text.find("[GPIB1]")), 14, "BoardType=0xD0");  // 44
    std::string path = fixture(text);
    // Only the names a commit makes, and so removes, are its leftovers.
    for (const char* name : {"ini$$7.TMP", "ini$$07.TMP", "ini$$1000.TMP", "ini$$8.tmp"})
        writeFile(scratch.file(name), "");
    // `check` is given the fixture's path, and it is the scratch folder around that file, where
    // the .TMP names were just made, that it searches for leftovers.
    ToolRun r = tool({"check", path});
    EXPECT_EQ(r.exitCode, 1);
    const std::string expected[] = {
        path + ": ini$$7.TMP is left over from a commit that did not finish (or belongs to one running now): the "
               "next commit removes it",
        path + ":21: [GPIB0] TMO: appears again in the section (first at line 20): the library keeps one TMO, "
               "with the value of line 21",
        path + ":42: [GPIB1]: a network board (BoardType or CompatibleType 0xD0 or 0xD9) without URL or IPAddress",
        path + ":64: [DEV1] Note Line0001: a key ending in \" Line\" and the number 1 is read as Note",
        path + ":66: [DEV1] Y Line0002: looks like a part of a split value, but no part 1 comes right before it",
        path + ":67: a section header without its closing bracket, or with an empty name: the library skips the "
               "line, and the keys below it join [DEV1]",
        path + ":70: [DEV3] DeviceName: \"DMM\" is also the name of [DEV1]: a search by name finds [DEV1] only",
        path + ":72: [DEV3] Other Line0003: the reader takes it for part 2 of Long (parts begin at line 71)",
        path + ":73: [gpib0] appears again (first at line 1): the library reads both as one section",
        path + ":74: [GPIB0] PAD: appears again in the section (first at line 13): the library keeps one PAD, "
               "with the value of line 74",
        path + ":76: [DEV4] DeviceName: \"scope\" holds lower-case letters",
    };
    // Each finding is searched for on its own, so neither the order of the findings nor additional
    // ones can fail the test.
    for (const std::string& line : expected) EXPECT_TRUE(contains(r.output, line)) << line << "\n" << r.output;
    EXPECT_FALSE(contains(r.output, "skipped:")) << r.output;
    // These three differ from a commit's names by a leading zero, by a fourth digit and by a
    // lower-case ending. They must not be announced as files that the next commit removes.
    for (const char* name : {"ini$$07.TMP", "ini$$1000.TMP", "ini$$8.tmp"})
        EXPECT_FALSE(contains(r.output, name)) << r.output;

    // The same lines, well formed, give none of these.
    fs::remove(scratch.file("ini$$7.TMP"));
    // Writes over fixture.ini, which the first run has finished with. The three near-miss .TMP
    // names are still in the folder, so the missing "left over" below shows once more that they do
    // not count.
    ToolRun clean = tool({"check", fixture(std::string("[GPIB0]\n") + kBoardKeys + "[BACKUPGPIB0]\n" + kBoardKeys +
                                           "[DEV1]\nDeviceName=DMM\n")});
    EXPECT_FALSE(contains(clean.output, "appears again")) << clean.output;
    EXPECT_FALSE(contains(clean.output, "left over")) << clean.output;
}

#ifndef _WIN32
TEST_F(ToolLabTest, CheckReportsALinkWithoutOpeningItAndReadsStreamsItIsGiven) {
    const std::string text = std::string("[GPIB0]\n") + kBoardKeys + "TMO=3sec\n";  // line 21: a key twice
    std::string real = fixture(text);
    std::string link = scratch.file("link.ini"), fifo = scratch.file("fifo.ini");
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    ToolRun viaLink = tool({"check", link});
    EXPECT_EQ(viaLink.exitCode, 1);
    EXPECT_TRUE(contains(viaLink.output, link + ": the file is a symbolic link, not a regular file: it was not read"))
        << viaLink.output;

    // A FIFO, a pipe on standard input and a process substitution are the
    // user's own choice of input: read and checked as a file would be.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing waits until someone opens it for reading. The write therefore
    // needs a thread of its own, started before the tool, and the join comes after the tool has
    // read the text.
    std::thread writer([&] { writeFile(fifo, text); });
    ToolRun viaFifo = tool({"check", fifo});
    writer.join();
    EXPECT_EQ(viaFifo.exitCode, 1);
    EXPECT_TRUE(contains(viaFifo.output, fifo + ":21: [GPIB0] TMO: appears again")) << viaFifo.output;
    const std::string program = helperPath("qor488cfg");
    // "-" and /dev/stdin are two ways to name standard input. The paths stand in single quotes for
    // the shell, which holds as long as they contain no single quote themselves. The name printed
    // before ":21:" is not compared.
    for (const std::string& command : {"cat '" + real + "' | '" + program + "' check -",
                                       "cat '" + real + "' | '" + program + "' check /dev/stdin"}) {
        ToolRun piped = shell(command);
        EXPECT_EQ(piped.exitCode, 1) << command;
        EXPECT_TRUE(contains(piped.output, ":21: [GPIB0] TMO: appears again")) << command << "\n" << piped.output;
    }
    // `<(...)` is bash syntax that a plain /bin/sh need not know, so the command starts a bash
    // inside the shell and is left out where there is none. Bash passes a path such as /dev/fd/63
    // whose number can vary, so the comparison begins at the line number.
    if (fs::exists("/bin/bash")) {
        ToolRun substituted = shell("/bin/bash -c \"'" + program + "' check <(cat '" + real + "')\"");
        EXPECT_TRUE(contains(substituted.output, ":21: [GPIB0] TMO: appears again")) << substituted.output;
    }
    // The configured gpib.ini itself is read only as a regular file.
    ASSERT_EQ(tool({"list"}).exitCode, 0);
    fs::remove(iniPath());
    // Nobody writes to this FIFO, so an ordinary blocking open for reading would not return. The
    // tool has to learn the kind of file before it reads from the configured path.
    ASSERT_EQ(mkfifo(iniPath().c_str(), 0600), 0);
    ToolRun configured = tool({"check"});
    EXPECT_EQ(configured.exitCode, 1);
    EXPECT_TRUE(contains(configured.output, "the file is a FIFO, not a regular file: it was not read"))
        << configured.output;
    fs::remove(iniPath());
}

// Starts from a folder set up for a group and changes one thing at a time: the file's mode, then
// the folder's mode, then the file's group. The run with exit code 0 in between shows that the
// first finding came from the file's mode alone.
TEST_F(ToolLabTest, CheckReportsModesThatKeepTheGroupFromCommitting) {
    std::string folder = scratch.file("cfg");
    fs::create_directory(folder);
    // Mode 02775 is the setgid bit plus write access for the group. The setgid bit is what marks
    // the folder as shared. It is set by chmod because the mode of a newly made folder depends on
    // the umask.
    ASSERT_EQ(chmod(folder.c_str(), 02775), 0);
    std::string path = folder + "/gpib.ini";
    writeFile(path, std::string("[GPIB0]\n") + kBoardKeys + "[BACKUPGPIB0]\n" + kBoardKeys);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    ToolRun r = tool({"check", path});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.output, path + ": the file is not group-writable (mode 0644) in a folder set up for group"))
        << r.output;
    ASSERT_EQ(chmod(path.c_str(), 0664), 0);
    EXPECT_EQ(tool({"check", path}).exitCode, 0);
    // Takes the group's write access away but keeps the setgid bit: the folder still counts as set
    // up for a group, while the group can no longer put files into it.
    ASSERT_EQ(chmod(folder.c_str(), 02755), 0);
    EXPECT_TRUE(contains(tool({"check", path}).output, "(setgid) but is not group-writable (mode 2755)"));
    ASSERT_EQ(chmod(folder.c_str(), 02775), 0);
    // Only root may give the file to a group it is not in.
    if (geteuid() == 0 && chown(path.c_str(), static_cast<uid_t>(-1), getgid() + 1) == 0) {
        EXPECT_TRUE(contains(tool({"check", path}).output, "not to the folder's group"));
    }
}

// What the finding says is what a member of the group meets.
TEST_F(ToolLabTest, AMemberCommitsExactlyWhenCheckFindsNoGroupMode) {
    std::string reason;
    const TestAccounts* accounts = testAccounts(&reason);
    // The scenario needs a second account in a known group. Where that cannot be had, the test is
    // skipped with the reason given.
    if (!accounts) GTEST_SKIP() << reason;
    ASSERT_EQ(tool({"list"}).exitCode, 0);  // the default file
    ASSERT_TRUE(openPathToOthers(configFolder));
    ASSERT_EQ(chown(configFolder.c_str(), static_cast<uid_t>(-1), accounts->groupId), 0);
    ASSERT_EQ(chmod(configFolder.c_str(), 02775), 0);
    ASSERT_EQ(chown(iniPath().c_str(), static_cast<uid_t>(-1), accounts->groupId), 0);
    ASSERT_EQ(chmod(iniPath().c_str(), 0644), 0);
    const std::string program = helperPath("qor488cfg");
    // Runs `set board 0` as the member and yields the tool's exit code: execl replaces the process
    // that runs the function, so 127 is returned only when the program could not be started.
    auto memberSets = [&](const char* edit) {
        return runAs(accounts->member, [&] {
            // Sends standard output and standard error to /dev/null, so the refusal expected in
            // the first half does not clutter the test's own output.
            int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            execl(program.c_str(), program.c_str(), "set", "board", "0", edit, static_cast<char*>(nullptr));
            return 127;
        });
    };
    ToolRun check = tool({"check"});
    EXPECT_TRUE(contains(check.output, ": the file is not group-writable (mode 0644) in a folder set up for group " +
                                           accounts->group))
        << check.output;
    // Exit code 4 stands for a failure reported by the library, unlike 5 for a refused value:
    // TMO=3sec is valid, and the very same edit passes below once the mode is right.
    EXPECT_EQ(memberSets("TMO=3sec"), 4);
    ASSERT_EQ(chmod(iniPath().c_str(), 0664), 0);
    ToolRun clean = tool({"check"});
    EXPECT_EQ(clean.exitCode, 0) << clean.output;
    EXPECT_EQ(memberSets("TMO=3sec"), 0);
    EXPECT_TRUE(contains(tool({"show", "board", "0"}).output, "  TMO                     3sec\n"));
    // The file the member's commit put in place keeps the group's rights.
    ToolRun after = tool({"check"});
    EXPECT_EQ(after.exitCode, 0) << after.output;
}
#endif

TEST_F(ToolLabTest, RestoreCopiesTheBackupBackIntoTheWorkingSection) {
    // `--both` puts the name LAB into the working section and the backup. The next command leaves
    // it out, so TRIED and 1sec reach the working section alone, and the two sections differ when
    // `restore` runs.
    ASSERT_EQ(tool({"set", "board", "2", "BoardType=0x1A", "BoardName=LAB", "--both"}).exitCode, 0);
    ASSERT_EQ(tool({"set", "board", "2", "TMO=1sec", "BoardName=TRIED"}).exitCode, 0);
    ToolRun r = tool({"restore", "board", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ToolRun shown = tool({"show", "board", "2"});
    EXPECT_TRUE(contains(shown.output, "  BoardName               LAB\n")) << shown.output;
    // The test never writes 10sec: it is the TMO that the backup held from the start. Finding it
    // here shows that `restore` copies the backup's untouched keys too, not just those edited
    // earlier.
    EXPECT_TRUE(contains(shown.output, "  TMO                     10sec\n")) << shown.output;

    // Taken after the successful restore. Both commands that follow, one with nothing to do and
    // one without a backup to copy, must leave exactly these bytes.
    const std::string before = readFile(iniPath());
    ToolRun again = tool({"restore", "board", "2"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(contains(again.output, "[GPIB2] already holds what [BACKUPGPIB2] holds; nothing changed"));
    // No section was made for board 40, so there is nothing to copy and the exit code is 4. The
    // repeated restore above had a backup, found it equal and counted as success.
    ToolRun absent = tool({"restore", "board", "40"});
    EXPECT_EQ(absent.exitCode, 4);
    EXPECT_TRUE(contains(absent.output, "[BACKUPGPIB40] is absent or incomplete: there is no backup to restore"))
        << absent.output;
    EXPECT_EQ(readFile(iniPath()), before);
}

TEST_F(ToolLabTest, DryRunPrintsTheDiffAndWritesNothing) {
    ASSERT_EQ(tool({"set", "board", "1", "BoardType=0x1A", "BoardName=PCI-1", "--both"}).exitCode, 0);
    // Without `--both` the backup keeps TMO 10sec while the working section gets 3sec. The
    // `restore` case below needs this difference, or its diff would be empty.
    ASSERT_EQ(tool({"set", "board", "1", "TMO=3sec"}).exitCode, 0);
    std::string document = scratch.file("station.json");
    writeFile(document, "{\"schema\": 1, \"devices\": [{\"device\": 4, \"keys\": {\"DeviceName\": \"DVM\"}}]}");
    const std::string before = readFile(iniPath());
    // A command without its `--dry-run`, and pieces its diff must hold. Old lines appear as they
    // stand in the file, so an untouched template shows `PAD = 4` without quotes, while new lines
    // show the quoted form a write gives. `remove` does not drop the section: its diff sets
    // BoardName to None and BoardType to 0xFF.
    struct Case {
        std::vector<std::string> command;
        std::vector<std::string> lines;  // of the diff
    } cases[] = {
        {{"set", "board", "1", "PAD=7"}, {"@@ -", "-PAD = \"0\"\n+PAD = \"7\"\n"}},
        {{"remove", "board", "1"}, {"-BoardName = \"PCI-1\"\n", "+BoardName = \"None\"\n", "+BoardType = \"0xFF\"\n"}},
        {{"restore", "board", "1"}, {"-TMO = \"3sec\"\n+TMO = \"10sec\"\n"}},
        {{"set", "device", "4", "PAD=9"}, {"[DEV4]\n", "-PAD = 4\n", "+PAD = \"9\"\n"}},
        {{"apply", document}, {"would change: [DEV4]\n", "-DeviceName = DEV4\n", "+DeviceName = \"DVM\"\n"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> command = c.command;
        command.push_back("--dry-run");
        ToolRun r = tool(command);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        // Both header lines carry the same path. The second is marked as the state after the
        // change, since no second file exists.
        EXPECT_TRUE(contains(r.output, "--- " + iniPath() + "\n+++ " + iniPath() + " (after the change)\n"))
            << r.output;
        for (const std::string& line : c.lines) EXPECT_TRUE(contains(r.output, line)) << line << "\n" << r.output;
        EXPECT_TRUE(contains(r.output, "dry run: nothing was written")) << r.output;
        // Compared after each case, so each command starts from the same file and a stray write is
        // blamed on the command that made it.
        EXPECT_EQ(readFile(iniPath()), before) << testing::PrintToString(c.command);
    }
    // Refused as without --dry-run.
    EXPECT_EQ(tool({"set", "board", "1", "PAD=31", "--dry-run"}).exitCode, 5);
    EXPECT_EQ(readFile(iniPath()), before);
}

// A key is a JSON number when its form is a plain decimal number (PAD),
// whatever its text looks like otherwise (HSCableLength=5), in every
// command's output alike.
TEST_F(ToolLabTest, EveryCommandTypesAKeyByItsForm) {
    // Both keys get a text of digits alone. PAD must come out as the number 3 and HSCableLength as
    // the string "5", because the latter also takes the word Off.
    ASSERT_EQ(tool({"set", "board", "0", "BoardType=0x1A", "PAD=3", "HSCableLength=5", "--both"}).exitCode, 0);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"--json", "show", "board", "0"}, {"--json", "list"}, {"export"}}) {
        std::string output = tool(command).output;
        EXPECT_TRUE(contains(output, "\"PAD\": 3,")) << command[1] << ": " << output;
        EXPECT_TRUE(contains(output, "\"HSCableLength\": \"5\",")) << command[1] << ": " << output;
    }
    // The closing brace is part of the comparison, so the value must be complete: a quoted 3 or a
    // longer number would not match.
    EXPECT_TRUE(contains(tool({"--json", "get", "board", "0", "HSCableLength"}).output, "\"value\": \"5\"}"));
    EXPECT_TRUE(contains(tool({"--json", "get", "board", "0", "PAD"}).output, "\"value\": 3}"));
}

// Exports one station, applies the document to a differing one and expects the same list and the
// same export there. Then it applies again to show that equal content causes no commit, and
// finally repairs a deliberate change. The steps build on each other, as the bytes kept after the
// first apply are the measure for the later ones.
TEST_F(ToolLabTest, ExportAppliedToAnotherStationMakesItAlike) {
    ASSERT_EQ(tool({"set", "board", "0", "BoardType=0x1A", "BoardName=PCI-A", "PAD=3", "--both"}).exitCode, 0);
    ASSERT_EQ(tool({"set", "board", "0", "TMO=3sec"}).exitCode, 0);  // backup and working differ
    ASSERT_EQ(tool({"set", "board", "5", "BoardType=0xD0", "BoardName=NET", "URL=tcp://10.0.0.7"}).exitCode, 0);
    ASSERT_EQ(tool({"set", "device", "7", "DeviceName=SCOPE", "PAD=9"}).exitCode, 0);
    // Both texts are taken before gpib.ini is removed below. They are all that remains of the
    // first station for the comparisons after the apply.
    const std::string document = exported(), listed = tool({"--json", "list"}).output;
    EXPECT_TRUE(contains(document, "{\"schema\": 1,")) << document;
    EXPECT_TRUE(contains(document, "\"PAD\": 3,")) << document;  // numbers as numbers
    EXPECT_TRUE(contains(document, "\"TMO\": \"3sec\"")) << document;
    std::string file = scratch.file("station.json");
    writeFile(file, document);

    // Another station: the default file, and a board the document lacks.
    fs::remove(iniPath());
    // Starting the tool without a gpib.ini makes the library write its default one, so this is a
    // fresh station with just board 9 added.
    ASSERT_EQ(tool({"set", "board", "9", "BoardType=0x1A", "BoardName=OTHER"}).exitCode, 0);
    ToolRun check = tool({"apply", file, "--check"});
    // Exit code 6 says that the station differs from the document. The code is 0 once both agree,
    // so a script can tell the two apart without reading the output.
    EXPECT_EQ(check.exitCode, 6) << check.output;
    // The document has a "boards" part, and that part describes the whole set: a board it does not
    // name is removed together with its backup.
    EXPECT_TRUE(contains(check.output, "would change: [GPIB9] and its backup (removed")) << check.output;
    ToolRun applied = tool({"apply", file});
    ASSERT_EQ(applied.exitCode, 0) << applied.output;
    // Board 0's backup and working section differ: both are written, and listed once.
    EXPECT_TRUE(contains(applied.output, "changed: [BACKUPGPIB0] and [GPIB0]\nchanged: [GPIB5]")) << applied.output;
    EXPECT_EQ(tool({"--json", "list"}).output, listed);
    EXPECT_EQ(exported(), document);

    // Again: nothing changes and nothing is committed.
    const std::string bytes = readFile(iniPath());
#ifndef _WIN32
    const ino_t inode = inodeOf(iniPath());
#endif
    ToolRun second = tool({"apply", file});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.output, "the configuration already matches " + file + "; nothing changed\n");
    EXPECT_EQ(tool({"apply", file, "--check"}).exitCode, 0);
    EXPECT_EQ(readFile(iniPath()), bytes);
#ifndef _WIN32
    EXPECT_EQ(inodeOf(iniPath()), inode);  // a commit would have replaced the file
#endif

    // A drift is seen, and --check leaves it in place.
    ASSERT_EQ(tool({"set", "device", "7", "PAD=10"}).exitCode, 0);
    const std::string drifted = readFile(iniPath());
    ToolRun drift = tool({"apply", "--check", file});
    EXPECT_EQ(drift.exitCode, 6);
    EXPECT_EQ(drift.output, "would change: [DEV7]\n");
    EXPECT_EQ(readFile(iniPath()), drifted);
    EXPECT_EQ(tool({"apply", file}).exitCode, 0);
    // The repair gives back the same bytes as before the drift, not merely the same values.
    EXPECT_EQ(readFile(iniPath()), bytes);
}

// Export writes a byte that is not UTF-8 as U+FFFD; applied back, that
// text stands for the station's byte, which stays as it was.
TEST_F(ToolLabTest, AStationsOwnExportAppliesAsNoChangeWhateverBytesItsFileHolds) {
    ASSERT_EQ(tool({"set", "board", "0", "BoardType=0x1A", "BoardName=PCI-A", "--both"}).exitCode, 0);
    ASSERT_EQ(tool({"set", "device", "3", "DeviceName=DVM-A"}).exitCode, 0);
    std::string text = readFile(iniPath());
    // Both names are five characters long, so offset 4 is the final A: PCI-A becomes PCI- followed
    // by the byte 0xFC. The inner loop goes on from the next position, because `--both` wrote the
    // board's name into two sections.
    for (const char* name : {"PCI-A", "DVM-A"})
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1))
            text[at + 4] = '\xFC';  // Latin-1, as an old editor saves it
    writeFile(iniPath(), text);
    std::string file = scratch.file("station.json");
    writeFile(file, exported());
    // EF BF BD is U+FFFD in UTF-8. The document is valid JSON but no longer tells which byte the
    // station's file holds.
    EXPECT_TRUE(contains(readFile(file), "\"BoardName\": \"PCI-\xEF\xBF\xBD\"")) << readFile(file);

    ToolRun again = tool({"apply", file});
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_TRUE(contains(again.output, "nothing changed")) << again.output;
    EXPECT_EQ(tool({"apply", file, "--check"}).exitCode, 0);
    // Comparing with == inside EXPECT_TRUE keeps a failure to one line instead of printing both
    // files.
    EXPECT_TRUE(readFile(iniPath()) == text) << "gpib.ini changed";

    // A change elsewhere in the section keeps the byte too.
    ASSERT_EQ(tool({"set", "board", "0", "TMO=1sec"}).exitCode, 0);
    ToolRun back = tool({"apply", file});
    EXPECT_EQ(back.exitCode, 0) << back.output;
    EXPECT_TRUE(contains(back.output, "changed: [GPIB0]")) << back.output;
    EXPECT_TRUE(readFile(iniPath()) == text) << "gpib.ini changed";
}

// A document without a "boards" member says nothing about boards, which is not the same as an
// empty list of them.
TEST_F(ToolLabTest, PartialDocumentsLeaveTheOtherPartAlone) {
    ASSERT_EQ(tool({"set", "board", "3", "BoardType=0x1A", "BoardName=KEEP"}).exitCode, 0);
    ToolRun devices = tool({"export", "--devices"});
    EXPECT_FALSE(contains(devices.output, "\"boards\"")) << devices.output;
    std::string file = scratch.file("devices.json");
    writeFile(file, devices.output);
    // Board 4 is added after the export. If the missing part were taken as "no boards", `apply`
    // would remove this one and board 3.
    ASSERT_EQ(tool({"set", "board", "4", "BoardType=0x1A", "BoardName=ALSO"}).exitCode, 0);
    ToolRun r = tool({"apply", file});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(contains(r.output, "nothing changed")) << r.output;
    EXPECT_TRUE(contains(tool({"list"}).output, "4      ALSO")) << tool({"list"}).output;
    EXPECT_FALSE(contains(tool({"export", "--boards"}).output, "\"devices\""));
}

TEST_F(ToolLabTest, ARefusedDocumentChangesNothing) {
    ASSERT_EQ(tool({"set", "board", "0", "BoardType=0x1A", "BoardName=PCI-A"}).exitCode, 0);
    const std::string before = readFile(iniPath());
    // A valid entry for board 1. Placed before a faulty entry it shows that the document is
    // refused as a whole, since board 1 must not appear either. Used twice in one document it
    // makes the duplicate.
    const std::string good = "{\"board\": 1, \"working\": {\"BoardType\": \"0x1A\", \"BoardName\": \"OK\"}}";
    // Each document has one fault, and the message must say where it lies. The index in a path
    // such as boards[1] counts entries from 0 and is not the board number: there it is the second
    // entry, for board 2. Values are judged by how they would be read back, so "10SEC" is refused
    // because it would read as 300msec.
    struct Case {
        std::string document;
        const char* message;
    } cases[] = {
        {"{\"schema\": 2}", "schema: 2 is not known; this qor488cfg reads schema 1"},
        {"{\"schema\": 1,\n \"boards\": [", "line 2: syntax error while parsing value - unexpected end of input"},
        {"{\"schema\": 1, \"bords\": []}", "the document has an unknown member \"bords\""},
        {"{\"schema\": 1, \"boards\": [" + good + ",\n {\"board\": 2, \"working\": {\"PAD\": 31}}]}",
         "boards[1].working: board 2 working: PAD: \"31\" is out of range (0 to 30)"},
        {"{\"schema\": 1, \"boards\": [{\"board\": 2, \"working\": {\"TMO\": \"10SEC\"}}]}",
         "board 2 working: TMO: \"10SEC\" reads as \"300msec\""},
        {"{\"schema\": 1, \"boards\": [{\"board\": 2, \"working\": {\"BoardType\": \"0xD0\"}}]}",
         "board 2 working: a network board (BoardType or CompatibleType 0xD0 or 0xD9) needs URL"},
        {"{\"schema\": 1, \"boards\": [{\"board\": 2, \"working\": {\"BoardType\": \"0x1A\", \"URL\": \"x\"}}]}",
         "URL=\"x\" would read back as \"\" (URL and the Cached- keys are read only for network board types"},
        {"{\"schema\": 1, \"boards\": [{\"board\": 2, \"working\": {\"BoardName\": \" padded \"}}]}",
         "BoardName=\" padded \" would read back as \"padded\""},
        {"{\"schema\": 1, \"boards\": [" + good + ", " + good + "]}", "board 1 appears twice"},
        {"{\"schema\": 1, \"boards\": [{\"board\": 100, \"working\": {}}]}",
         "a board: \"board\" must be a whole number from 0 to 99"},
        {"{\"schema\": 1, \"devices\": [{\"device\": 3, \"keys\": {\"Colour\": \"red\"}}]}",
         "device 3: no key Colour in this kind of section"},
        // The file's readers fold the case of keys: which of the two would count?
        {"{\"schema\": 1, \"boards\": [{\"board\": 2, \"working\": {\"PAD\": 1, \"pad\": 2}}]}",
         "boards[0].working.pad: board 2 working: \"pad\" is the key \"PAD\" again"},
        {"{\"schema\": 1, \"devices\": [{\"device\": 3, \"keys\": {\"devicename\": \"A\", \"DeviceName\": \"B\"}}]}",
         "devices[0].keys.DeviceName: device 3: \"DeviceName\" is the key \"devicename\" again"},
        // As an edit, BoardName=A = "B" would set BoardName to "A=B".
        {"{\"schema\": 1, \"boards\": [{\"board\": 2, \"working\": {\"BoardName=A\": \"B\"}}]}",
         "boards[0].working.BoardName=A: board 2 working: \"BoardName=A\" is no key name: a key holds no '='"},
    };
    for (const Case& c : cases) {
        std::string file = scratch.file("refused.json");
        writeFile(file, c.document);
        ToolRun r = tool({"apply", file});
        EXPECT_EQ(r.exitCode, 5) << c.document;
        EXPECT_TRUE(contains(r.output, c.message)) << c.message << "\n" << r.output;
        EXPECT_TRUE(contains(r.output, "nothing was written")) << r.output;
        // unnumbered
        EXPECT_EQ(readFile(iniPath()), before) << c.document;
    }
    // Far beyond any lab's export: refused before it is read into memory.
    std::string huge = scratch.file("huge.json");
    writeFile(huge, "");
    // 16ull << 30 is 16 GiB, far above the limit of 4 MiB, and takes next to no disk space because
    // nothing is written into it.
    fs::resize_file(huge, 16ull << 30);  // sparse
    ToolRun tooLarge = tool({"apply", huge});
    // Exit code 7 marks trouble with the file itself, as for the missing file below. A document
    // that was read and found faulty gives 5.
    EXPECT_EQ(tooLarge.exitCode, 7) << tooLarge.output;
    EXPECT_TRUE(contains(tooLarge.output, "cannot read " + huge + ": larger than 4 MiB (4194304 bytes)"))
        << tooLarge.output;
    fs::remove(huge);
    ToolRun missing = tool({"apply", scratch.file("no-such.json")});
    EXPECT_EQ(missing.exitCode, 7);  // a file named on the command line
    EXPECT_TRUE(contains(missing.output, "cannot read " + scratch.file("no-such.json"))) << missing.output;
}

}  // namespace
