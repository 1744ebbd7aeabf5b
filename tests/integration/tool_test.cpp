// The qor488cfg tool in real processes against the real library.
#include "helpers/temp_folder.h"
#include "helpers/test_accounts.h"
#include "helpers/tool_fixture.h"
#include "records/section_fields.h"

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Splits at line ends and drops them. An empty line in the middle is kept as an empty string, but
// a final line end adds none: "a\n\nb\n" gives "a", "" and "b". A last line without a line end is
// taken too.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

TEST_F(ToolTest, SetThenListAndShowWhatWasCommitted) {
    EXPECT_EQ(tool({"list"}).output, "no board is configured\n");
    ToolRun set = tool({"set", "board", "1", "BoardType=0x1A", "BoardName=PCI-1", "TMO=3sec", "PAD=4", "SAD=96"});
    ASSERT_EQ(set.exitCode, 0) << set.output;
    EXPECT_EQ(tool({"list"}).output,
              "BOARD  NAME   TYPE  ADDRESS       TMO\n"
              "1      PCI-1  0x1A  PAD 4 SAD 96  3sec\n");
    ToolRun show = tool({"--json", "show", "board", "1"});
    EXPECT_EQ(show.exitCode, 0);
    EXPECT_TRUE(contains(show.output, "{\"schema\": 1, \"board\": 1, \"state\": \"configured\", \"keys\": {\"AUTOPOLL\": \"Yes\""))
        << show.output;
    EXPECT_TRUE(contains(show.output, "\"TMO\": \"3sec\"")) << show.output;
    // A fresh client sees it: the change reached the file.
    EXPECT_EQ(run({"lock", ";", "load", "1", "0"})[1].substr(0, 30), "load 0 idx=1 type=0x1A tmo=12 ");
    // The backup was left alone, and --both writes it too.
    EXPECT_TRUE(contains(tool({"show", "board", "1", "--backup"}).output, "no board: BoardType 0xFF"));
    EXPECT_EQ(tool({"set", "board", "1", "TMO=1sec", "--both"}).exitCode, 0);
    EXPECT_TRUE(contains(tool({"show", "board", "1", "--backup"}).output, "  TMO                     1sec\n"));
    EXPECT_EQ(tool({"remove", "board", "1"}).exitCode, 0);
    EXPECT_EQ(tool({"list"}).output, "no board is configured\n");
}

#ifndef _WIN32
// A disk that fails the folder's sync under a commit: the new text is in
// place, but the tool must not say the change is safe.
TEST_F(ToolTest, ACommitWhoseFolderCannotBeSyncedFailsWithTheCause) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's runtime must be the first library a process loads";
#endif
    ASSERT_EQ(tool({"set", "board", "0", "TMO=3sec"}).exitCode, 0);
    setEnvironment("LD_PRELOAD", helperPath("libqor_fail_folder_sync.so"));
    ToolRun set = tool({"set", "board", "0", "TMO=10sec"});
    setEnvironment("LD_PRELOAD", "");
    EXPECT_EQ(set.exitCode, 4) << set.output;
    EXPECT_TRUE(contains(set.output, "replaced, but its folder could not be synced: Input/output error")) << set.output;
    EXPECT_TRUE(contains(set.output, "(status -3)")) << set.output;
    EXPECT_TRUE(contains(readFile(iniPath()), "TMO = \"10sec\"")) << "the new text is in place all the same";
}
#endif

// A refused value is named with its key, how it would be read and what may be written instead. The
// file is compared once after the loop, so a write by any of the cases would show.
TEST_F(ToolTest, RefusedEditsNameTheKeyAndWriteNothing) {
    tool({"list"});  // the library writes the default file
    const std::string before = readFile(iniPath());
    // An edit and a part of its message. The messages follow from how a value reads: EOSchar 300
    // keeps its low byte, 300 - 256 = 44, and the BoardName of 26 letters and 7 digits is 33
    // characters long, two over the limit.
    struct Case {
        const char* edit;
        const char* message;
    } cases[] = {
        {"TMO=10SEC", "TMO: \"10SEC\" reads as \"300msec\"; write None, 10usec"},
        {"BoardType=FF", "BoardType: \"FF\" reads as \"0x00\"; write 0x00 to 0xFF"},
        {"PAD=31", "PAD: \"31\" is out of range (0 to 30)"},
        {"SAD=20", "SAD: \"20\" is out of range (None or 96 to 126)"},
        {"HSCableLength=16", "HSCableLength: \"16\" is out of range (Off or 1 to 15)"},
        {"EOSchar=300", "EOSchar: \"300\" reads as \"44\"; write 0 to 255"},
        {"BoardName=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", "BoardName: at most 31 characters"},
        {"Colour=red", "no key Colour in this kind of section"},
    };
    for (const Case& c : cases) {
        // A valid TMO=3sec goes in front of the faulty edit. If edits were written one by one, it
        // would reach the file, and the comparison after the loop would fail.
        ToolRun r = tool({"set", "board", "0", "TMO=3sec", c.edit});
        EXPECT_EQ(r.exitCode, 5) << c.edit;
        EXPECT_TRUE(contains(r.output, c.message)) << r.output;
        EXPECT_TRUE(contains(r.output, "nothing was written")) << r.output;
    }
    EXPECT_EQ(readFile(iniPath()), before);
}

// Every refused command line exits with its own code, says why in words
// that name the cause, and leaves gpib.ini and the template file as they were.
TEST_F(ToolTest, RefusedCommandLinesNameTheCauseAndWriteNothing) {
    tool({"list"});  // the library writes the default file
    const std::string before = readFile(iniPath());
    // No command creates this file: the cases that name it are refused for their section name or
    // their values, and the check after the loop expects that it does not exist.
    const std::string templates = scratch.file("templates.ini");
    const std::string noFolder = scratch.file("no-such-folder") + "/t.ini";
    // A command line with its exit code and a part of its message. Code 2 means the command line
    // itself is wrong, 4 that a named template was not found, 5 that a value, key or section name
    // is refused, and 7 that a file named on the command line cannot be used.
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        // A std::string, since some of the messages contain paths that are known only at run time.
        std::string message;
    } cases[] = {
        {{}, 2, "no command given"},
        {{"list", "all"}, 2, "unexpected argument all for list"},
        {{"list", "--backup"}, 2, "unexpected argument --backup for list"},
        {{"show", "board", "0", "--both"}, 2, "unexpected argument --both for show board"},
        {{"list", "set"}, 2, "unexpected argument set for list"},
        {{"--colour", "list"}, 2, "unexpected argument --colour"},
        {{"--timeout", "99999999999", "list"}, 2, "--timeout: 99999999999 is out of range (0 to 4294967295)"},
        {{"--timeout=-1", "list"}, 2, "--timeout: \"-1\" is not a decimal number"},
        {{"--timeout"}, 2, "--timeout"},
        {{"watch", "--count", "0"}, 2, "--count: 0 is out of range (1 to 1000000000)"},
        {{"watch", "--count=x"}, 2, "--count: \"x\" is not a decimal number"},
        {{"set", "bord", "0"}, 2, "unknown command bord for set; did you mean board?"},
        {{"lsit"}, 2, "unknown command lsit; did you mean list?"},
        {{"frobnicate"}, 2, "unknown command frobnicate (commands: list, show, get"},
        {{"help", "sett"}, 2, "did you mean set?"},
        {{"show"}, 2, "show needs one of: board, device"},
        {{"show", "board"}, 2, "N is required"},
        {{"show", "board", "100"}, 2, "N: 100 is out of range (0 to 99)"},
        {{"set", "board", "x", "PAD=1"}, 2, "N: \"x\" is not a decimal number"},
        {{"set", "board", "0x10", "PAD=1"}, 2, "N: \"0x10\" is not a decimal number"},
        {{"set", "board", "0", "TMO"}, 2, "KEY=VALUE: \"TMO\" is no KEY=VALUE (write TMO=VALUE)"},
        {{"set", "device", "3", "PAD=1", "EOT"}, 2, "KEY=VALUE: \"EOT\" is no KEY=VALUE"},
        {{"watch", "--count", "1.5"}, 2, "--count: \"1.5\" is not a decimal number"},
        {{"show", "device", "33"}, 2, "device number 33 is not in 0 to 32"},
        {{"set", "device", "40", "PAD=1"}, 2, "N: 40 is out of range (0 to 32)"},
        {{"version", "--check", "26.0"}, 2, "--check"},
        {{"version", "--check", "26.0", "soon"}, 2, "version --check: soon is not a version"},
        {{"init", "--group", "no-such-group-here"}, 2, "there is no group named no-such-group-here"},
        {{"set", "board", "0", "BoardType=0xD0", "BoardName=NET"}, 5,
         "[GPIB0]: a network board (BoardType or CompatibleType 0xD0 or 0xD9) needs URL; without it the section "
         "reads as absent; nothing was written"},
        {{"set", "board", "0", "BoardType=0x1A", "URL=10.1.2.3"}, 5,
         "URL=\"10.1.2.3\" would read back as \"\" (URL and the Cached- keys are read only for network board types"},
        {{"set", "board", "0", "BoardType=0x1A", "Cached-IPAddress=10.1.2.3"}, 5, "Cached-IPAddress=\"10.1.2.3\" would read back as \"\""},
        {{"template", "set", "A]B", templates, "PAD=1"}, 5, "holds a bracket or a line end"},
        {{"template", "set", "[A", templates, "PAD=1"}, 5, "holds a bracket or a line end"},
        {{"template", "set", "A\nB", templates, "PAD=1"}, 5, "holds a bracket or a line end"},
        {{"template", "set", " A", templates, "PAD=1"}, 5, "begins or ends with a blank"},
        {{"template", "set", "", templates, "PAD=1"}, 5, "a section name cannot be empty"},
        {{"template", "set", "NET", templates, "BoardType=0xD9"}, 5, "[NET]: a network board"},
        {{"get", "board", "0", "Colour"}, 5, "no key Colour in [GPIB0]"},
        {{"get", "board", "0", "URL"}, 5, "URL is read only for network boards"},
        {{"show", "device", "DMM1"}, 4, "no device template has DeviceName DMM1"},
        {{"get", "device", "DMM1", "PAD"}, 4, "no device template has DeviceName DMM1"},
        {{"check", scratch.file("nosuch.ini")}, 7, "cannot read " + scratch.file("nosuch.ini") + ": no such file"},
        {{"template", "get", "GPIB0", scratch.file("nosuch.ini")}, 7, "nosuch.ini does not exist"},
        {{"template", "get", "GPIB0", scratch.path()}, 7, "is a folder, not a template file"},
        {{"template", "set", "GPIB0", noFolder, "PAD=1"}, 7, "does not exist; nothing was written"},
        {{"template", "set", "GPIB0", scratch.path(), "PAD=1"}, 7, "is a folder"},
    };
    for (const Case& c : cases) {
        ToolRun r = tool(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << testing::PrintToString(c.arguments) << "\n" << r.output;
        EXPECT_TRUE(contains(r.output, c.message)) << testing::PrintToString(c.arguments) << "\n" << r.output;
    }
    // One comparison covers the whole table: a write by any of the commands above would still be
    // visible here.
    EXPECT_EQ(readFile(iniPath()), before);
    EXPECT_FALSE(fileExists(templates));
    EXPECT_FALSE(fileExists(noFolder));
}

// A template write goes through no lock and no commit check: gpib.ini and
// the lock's file are refused under every name that leads to them.
TEST_F(ToolTest, TemplateCommandsRefuseGpibIniAndTheLockFileUnderAnyName) {
    ASSERT_EQ(tool({"set", "board", "0", "BoardType=0x1A"}).exitCode, 0);
    const std::string before = readFile(iniPath());
    // A name that leads to a protected file, and what the message says of it. The "/./" form is
    // the same path spelled differently, so comparing the texts of two paths would miss it.
    std::vector<std::pair<std::string, std::string>> names = {
        {iniPath(), "is gpib.ini itself"},
        {configFolder + "/./gpib.ini", "is gpib.ini itself"},
    };
#ifndef _WIN32
    // The lock file's bytes are kept, because a template write that got through would change them
    // just as it would change gpib.ini.
    const std::string lockFile = configFolder + "/" + kLockFileName, lockBytes = readFile(lockFile);
    const std::string link = scratch.file("link.ini"), hardLink = scratch.file("hard.ini");
    ASSERT_EQ(symlink(iniPath().c_str(), link.c_str()), 0);
    // A hard link is a full second name of the same file, with no target to follow. It can be
    // recognised only by the identity of the file, not by its path.
    ASSERT_EQ(::link(iniPath().c_str(), hardLink.c_str()), 0);
    names.push_back({link, "is gpib.ini itself"});
    names.push_back({hardLink, "is gpib.ini itself"});
    names.push_back({lockFile, "is the configuration lock's file"});
#endif
    for (const auto& [name, message] : names) {
        // `get` is refused like `set`, although it writes nothing.
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"template", "set", "GPIB0", name, "PAD=5"}, {"template", "get", "GPIB0", name}}) {
            ToolRun r = tool(command);
            EXPECT_EQ(r.exitCode, 7) << name << "\n" << r.output;
            // The message starts with the name as it was given, not with the path it leads to.
            EXPECT_TRUE(contains(r.output, name + " " + message)) << r.output;
        }
    }
    EXPECT_TRUE(readFile(iniPath()) == before) << "gpib.ini changed";
#ifndef _WIN32
    EXPECT_EQ(readFile(lockFile), lockBytes);
#endif
    // Another file in the folder is a template file like any other.
    std::string beside = configFolder + "/templates.ini";
    EXPECT_EQ(tool({"template", "set", "LAB", beside, "PAD=5"}).exitCode, 0);
    EXPECT_TRUE(contains(readFile(beside), "[LAB]"));
}

// Options may stand before the command, after it or between its operands, with "=" or with a blank
// before the value. The word "--" ends this, and what follows is taken as an operand even when it
// begins with dashes.
TEST_F(ToolTest, OptionsTakeEitherFormAnywhereAndDashDashEndsThem) {
    EXPECT_EQ(tool({"--timeout=100", "list"}).exitCode, 0);
    EXPECT_EQ(tool({"list", "--timeout", "100", "--json"}).output, "{\"schema\": 1, \"boards\": []}\n");
    // `--both` stands between two edits and is still taken as an option. The `get --backup` below
    // proves it, since it finds 1sec in the backup.
    ASSERT_EQ(tool({"set", "board", "3", "BoardType=0x1A", "--both", "TMO=1sec"}).exitCode, 0);
    EXPECT_EQ(tool({"get", "board", "3", "TMO", "--backup"}).output, "1sec\n");
    EXPECT_EQ(tool({"get", "board", "003", "TMO"}).output, "1sec\n");  // decimal, not octal
    // After --, a word that looks like an option is an operand.
    std::string file = scratch.file("dash.ini");
    // The section is really named "--odd". Without the "--" in front, it would be read as an
    // unknown option.
    ASSERT_EQ(tool({"template", "set", "--", "--odd", file, "BoardName=X"}).exitCode, 0);
    EXPECT_TRUE(contains(readFile(file), "[--ODD]"));  // the library's upper-case name
    EXPECT_TRUE(contains(tool({"template", "get", "--", "--odd", file}).output, "  BoardName               X\n"));
    // The same `--both` after "--" is an edit without "=", so the command line is refused with
    // code 2 and board 3 stays as it is.
    ToolRun notAnEdit = tool({"set", "board", "3", "--", "--both"});
    EXPECT_EQ(notAnEdit.exitCode, 2);
    EXPECT_TRUE(contains(notAnEdit.output, "\"--both\" is no KEY=VALUE")) << notAnEdit.output;
}

// A script gets the value and a line end, without key name, quotes or padding. The outputs are
// therefore compared as a whole and not searched.
TEST_F(ToolTest, GetPrintsTheValueAloneForScripts) {
    ASSERT_EQ(tool({"set", "board", "1", "BoardType=0x1A", "BoardName=PCI-1", "TMO=3sec", "PAD=4"}).exitCode, 0);
    ASSERT_EQ(tool({"set", "device", "5", "DeviceName=SCOPE", "PAD=9"}).exitCode, 0);
    // Board 2 is a network board because URL is read for such boards alone. The `get` of its URL
    // would otherwise be refused.
    ASSERT_EQ(tool({"set", "board", "2", "BoardType=0xD0", "BoardName=NET", "URL=visa://10.0.0.7"}).exitCode, 0);
    // The key is found in lower case as well: `pad` gives PAD. A template can be named by number
    // or by its DeviceName, and the JSON shows which section that led to, DEV5 for SCOPE. The TMO
    // of DEV5 is not set above, so 10sec is the value the template came with.
    struct Case {
        std::vector<std::string> arguments;
        const char* output;
    } cases[] = {
        {{"get", "board", "1", "TMO"}, "3sec\n"},
        {{"get", "board", "1", "pad"}, "4\n"},
        {{"get", "board", "1", "BoardName"}, "PCI-1\n"},
        {{"get", "board", "2", "URL"}, "visa://10.0.0.7\n"},
        {{"get", "device", "5", "DeviceName"}, "SCOPE\n"},
        {{"get", "device", "SCOPE", "PAD"}, "9\n"},
        {{"--json", "get", "board", "1", "PAD"}, "{\"schema\": 1, \"section\": \"GPIB1\", \"key\": \"PAD\", \"value\": 4}\n"},
        {{"--json", "get", "device", "SCOPE", "TMO"},
         "{\"schema\": 1, \"section\": \"DEV5\", \"key\": \"TMO\", \"value\": \"10sec\"}\n"},
    };
    for (const Case& c : cases) {
        ToolRun r = tool(c.arguments);
        EXPECT_EQ(r.exitCode, 0) << testing::PrintToString(c.arguments);
        EXPECT_EQ(r.output, c.output) << testing::PrintToString(c.arguments);
    }
}

// A failure under `--json` is compared byte for byte, since programs parse it. "exit" repeats the
// exit code, and "status" is null unless the library gave one, as the -1 of the unknown device
// name.
TEST_F(ToolTest, JsonErrorsAreOneObject) {
    tool({"list"});
    // The last case has `--json` at the end and the third an error in another option after it: the
    // form of the message must not depend on where the option stands or how early the command line
    // fails.
    struct Case {
        std::vector<std::string> arguments;
        const char* output;
    } cases[] = {
        {{"--json", "set", "board", "0", "PAD=31"},
         "{\"schema\": 1, \"error\": \"refused\", \"exit\": 5, \"status\": null, \"message\": \"PAD: \\\"31\\\" is out "
         "of range (0 to 30); nothing was written\", \"details\": []}\n"},
        {{"--json", "lsit"},
         "{\"schema\": 1, \"error\": \"usage\", \"exit\": 2, \"status\": null, \"message\": \"unknown command lsit; "
         "did you mean list?\", \"details\": []}\n"},
        {{"--json", "--timeout", "x", "list"},
         "{\"schema\": 1, \"error\": \"usage\", \"exit\": 2, \"status\": null, \"message\": \"--timeout: "
         "\\\"x\\\" is not a decimal number (0 to 4294967295)\", \"details\": []}\n"},
        {{"show", "device", "NOSUCH", "--json"},
         "{\"schema\": 1, \"error\": \"library\", \"exit\": 4, \"status\": -1, \"message\": \"no device template has "
         "DeviceName NOSUCH\", \"details\": []}\n"},
    };
    for (const Case& c : cases) {
        ToolRun r = tool(c.arguments);
        EXPECT_EQ(r.output, c.output) << testing::PrintToString(c.arguments);
    }
}

// With --json stderr holds the failure's one object and nothing else: the
// library's own lines are in its details. Without, they follow the message.
class ToolDiagnosticsTest : public ToolTest {
protected:
    // Exactly one line, one object, that names the failure and its cause.
    static void expectOneObject(const ToolRun& r, int exitCode, const std::string& error, const std::string& cause) {
        EXPECT_EQ(r.exitCode, exitCode) << r.output;
        // rfind with position 0 can match at the very start only, so this tests for a prefix:
        // nothing may be printed before the object.
        EXPECT_EQ(r.output.rfind("{\"schema\": 1, \"error\": \"" + error + "\", \"exit\": " + std::to_string(exitCode), 0),
                  0u)
            << r.output;
        // One line end in the whole output means one line, so no line of the library can stand
        // beside the object.
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
        // The pattern includes the opening quote of a first entry, so an empty details list does
        // not match.
        size_t details = r.output.find(", \"details\": [\"");
        EXPECT_NE(details, std::string::npos) << r.output;
        // The search starts at the details. A cause that stands in the message alone does not
        // satisfy it.
        EXPECT_NE(r.output.find(cause, details), std::string::npos) << cause << "\n" << r.output;
        // The details are the last member, so the object must close right after the list, and the
        // output ends there.
        EXPECT_EQ(r.output.substr(r.output.size() - 3), "]}\n") << r.output;
    }

};

#ifndef _WIN32
// Makes the start fail in three ways, by size, by a link and by a missing folder. Each must give
// exit code 3 and an object whose details hold the library's own words.
TEST_F(ToolDiagnosticsTest, AFailedStartIsOneObjectWithTheLibrarysCause) {
    ASSERT_EQ(tool({"list"}).exitCode, 0);
    const std::string defaults = readFile(iniPath());
    // 64ull << 20 is 64 MiB, 67108864 bytes, and one more byte puts the file just over the limit.
    fs::resize_file(iniPath(), (64ull << 20) + 1);
    expectOneObject(tool({"--json", "list"}), 3, "no-library", "larger than the 64 MiB");
    ToolRun plain = tool({"list"});
    // Without `--json` the same cause comes as text: the tool's message first, then the library's
    // lines, introduced by "the library:".
    EXPECT_TRUE(contains(plain.output, "more than the 64 MiB it loads; it was left as it is\n  the library: "))
        << plain.output;
    fs::remove(iniPath());
    // The target does not matter here: the link itself is the reason, since the library wants the
    // file at this place and not something that points elsewhere.
    ASSERT_EQ(::symlink("/etc/hostname", iniPath().c_str()), 0);
    expectOneObject(tool({"--json", "list"}), 3, "no-library", "a link stands in place of the file");
    fs::remove(iniPath());
    fs::remove_all(configFolder);
    expectOneObject(tool({"--json", "list"}), 3, "no-library", "folder is missing");
    // Gives the folder and the default file back, as the removal above took the whole folder away.
    fs::create_directories(configFolder);
    writeFile(iniPath(), defaults);
}
#else
// Windows refuses to load a library whose start failed: its lines, kept
// off stderr, are gone with it, and the tool's message alone names the cause.
TEST_F(ToolDiagnosticsTest, AFailedStartIsOneObjectWithTheToolsCause) {
    ASSERT_EQ(tool({"list"}).exitCode, 0);
    const std::string defaults = readFile(iniPath());
    fs::resize_file(iniPath(), (64ull << 20) + 1);
    ToolRun r = tool({"--json", "list"});
    EXPECT_EQ(r.exitCode, 3);
    // The path stands between the two compared parts and is left out, because any backslash in it
    // would be doubled in JSON. The second part ends with an empty details list, unlike the object
    // on other systems.
    EXPECT_TRUE(contains(r.output, "\"error\": \"no-library\", \"exit\": 3, \"status\": null, \"message\": \"the "
                                   "library cannot read its configuration: "))
        << r.output;
    // 67108865 is 64 * 1024 * 1024 + 1, the size set above.
    EXPECT_TRUE(contains(r.output, "holds 67108865 bytes, more than the 64 MiB it loads; it was left as it is\", "
                                   "\"details\": []}\n"))
        << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    fs::remove(iniPath());
    writeFile(iniPath(), defaults);
}
#endif

#ifndef _WIN32
// Here the start can succeed and a later step fails, so the exit code is 4 and the error
// "library". The unreadable file in the middle is the contrast: it stops the start itself and
// gives 3.
TEST_F(ToolDiagnosticsTest, CausesAfterAGoodStartAreOneObjectEach) {
    std::string reason;
    const TestAccounts* accounts = testAccounts(&reason);
    if (!accounts) GTEST_SKIP() << reason;
    ASSERT_EQ(tool({"set", "board", "0", "BoardType=0x1A"}).exitCode, 0);
    ASSERT_TRUE(openPathToOthers(scratch.path()));
    ASSERT_TRUE(openPathToOthers(configFolder));
    // Set after the path was opened, so this mode is the one that counts: others may enter the
    // folder and read, but cannot create or replace files in it.
    ASSERT_EQ(::chmod(configFolder.c_str(), 0755), 0);

    // The outsider may lock and read, but the folder refuses its commit.
    ToolRun commit = toolAs(accounts->outsider, {"--json", "set", "board", "0", "PAD=4"});
    expectOneObject(commit, 4, "library", "gpib.ini");
    // PAD still shows 0 and not the 4 the outsider asked for: the failed commit left the old
    // content in place.
    EXPECT_TRUE(contains(tool({"show", "board", "0"}).output, "  PAD                     0\n"));

    // Unreadable for the outsider: the start names it, and so do the details.
    ASSERT_EQ(::chmod(iniPath().c_str(), 0600), 0);
    // With mode 0600 the outsider cannot read the file at all, so the failure already comes at the
    // start, with code 3 instead of 4.
    expectOneObject(toolAs(accounts->outsider, {"--json", "list"}), 3, "no-library", "gpib.ini");
    ASSERT_EQ(::chmod(iniPath().c_str(), 0644), 0);

    // A link at the lock file's name is refused when the lock is taken.
    const std::string lockFile = configFolder + "/" + kLockFileName;
    // The link can be made only once the real lock file is gone, since symlink does not replace an
    // existing name.
    fs::remove(lockFile);
    ASSERT_EQ(::symlink(scratch.file("elsewhere").c_str(), lockFile.c_str()), 0);
    expectOneObject(tool({"--json", "list"}), 4, "library", lockFile);
    ToolRun plain = tool({"list"});
    EXPECT_TRUE(contains(plain.output, "\n  the library: ")) << plain.output;
    fs::remove(lockFile);
    // The link pointed to a name that does not exist. Had the tool followed it while creating the
    // lock file, a file would now stand there.
    EXPECT_FALSE(fileExists(scratch.file("elsewhere")));
}
#endif

// A value with control bytes or bytes that are not UTF-8 keeps the table
// one line per board and the JSON valid.
TEST_F(ToolTest, ControlBytesAreEscapedAndJsonStaysUtf8) {
    ASSERT_EQ(tool({"set", "board", "4", "BoardType=0x1A", "BoardName=PLACEHOLDER"}).exitCode, 0);
    std::string text = readFile(iniPath());
    const std::string placeholder = "BoardName = \"PLACEHOLDER\"";
    size_t at = text.find(placeholder);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, placeholder.size(), std::string("BoardName = \"A\tB\x01\xC3\xA9\xFF\"", 22));
    writeFile(iniPath(), text);
    ToolRun list = tool({"list"});
    EXPECT_TRUE(contains(list.output, "4      A\\tB\\x01\xC3\xA9\\xFF  0x1A")) << list.output;
    ToolRun json = tool({"--json", "show", "board", "4"});
    EXPECT_TRUE(contains(json.output, "\"BoardName\": \"A\\tB\\u0001\xC3\xA9\xEF\xBF\xBD\"")) << json.output;
}

TEST_F(ToolTest, VersionNamesTheToolTheLibraryAndItsFile) {
    ToolRun version = tool({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(contains(version.output, "qor488cfg 25.5.0\nqor488config 25.5.0f98\nloaded from ")) << version.output;
    // The library has to come from the tool's own folder, so a library elsewhere on the system
    // cannot be the one that answered.
    EXPECT_TRUE(contains(version.output, programFolder())) << version.output;
}

// The tool checks and shows records with its own copy of the library's
// tables: beside a library of another release it runs no command.
TEST_F(ToolTest, RefusesALibraryOfAnotherRelease) {
    // A folder with a copy of the tool and, beside it, a library of another release. The tool
    // takes the library next to itself, so the copy meets the wrong one.
    fs::path folder = fs::path(scratch.path()) / "other";
    fs::create_directory(folder);
    // This path hides the fixture's tool() for the rest of the test. The copy is therefore started
    // directly through ChildProcess.
    fs::path tool = helperPath("qor488cfg");
    fs::copy_file(tool, folder / tool.filename());
    for (const fs::directory_entry& entry : fs::directory_iterator(QOR_OTHER_RELEASE_DIR))
        fs::copy_file(entry.path(), folder / entry.path().filename());
    // One command that reads, one that asks for the version and one that writes: the refusal comes
    // before any of them does its work.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"list"}, {"version"}, {"set", "board", "0", "PAD=3"}}) {
        std::vector<std::string> arguments = {(folder / tool.filename()).string()};
        arguments.insert(arguments.end(), command.begin(), command.end());
        std::string out = scratch.file("refused.txt");
        int code = ChildProcess(arguments, out).wait();
        std::string output = textOf(out);
        // Code 3 is the same as for a library that cannot start: from the tool's side there is
        // none it can use.
        EXPECT_EQ(code, 3) << command[0] << ": " << output;
        EXPECT_TRUE(contains(output, "qor488cfg 25.5.0 runs only with the library of its own release")) << output;
        EXPECT_TRUE(contains(output, "is qor488config 24.1.0f98")) << output;
        EXPECT_TRUE(contains(output, folder.string())) << output;
    }
    // --version still says which library it found.
    std::string out = scratch.file("version.txt");
    // The option differs from the command `version`, which was refused above: it has to work with
    // a foreign library, or a user could not find out which one is in the way.
    EXPECT_EQ(ChildProcess({(folder / tool.filename()).string(), "--version"}, out).wait(), 0);
    EXPECT_TRUE(contains(textOf(out), "qor488config 24.1.0f98")) << textOf(out);
}

// `help set board`, `set board --help` and the matching part of `help --all` must be the same
// text, so an explanation cannot differ by the way it was asked for.
TEST_F(ToolTest, OneHelpForEachCommand) {
    for (const std::vector<std::string>& command : {std::vector<std::string>{"set"}, {"set", "board"}, {"watch"}}) {
        std::vector<std::string> viaHelp = {"help"}, viaOption = command;
        viaHelp.insert(viaHelp.end(), command.begin(), command.end());
        viaOption.push_back("--help");
        ToolRun help = tool(viaHelp);
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.output, tool(viaOption).output);
        EXPECT_TRUE(contains(tool({"help", "--all"}).output, help.output)) << help.output;
    }
    EXPECT_TRUE(contains(tool({"help", "set", "board"}).output, "Usage: qor488cfg set board [OPTIONS] N KEY=VALUE..."));
    EXPECT_TRUE(contains(tool({"--help"}).output, "Exit codes:\n  0  done"));
}

// The exit codes of the help, row by row, are the tool guide's table.
TEST_F(ToolTest, TheToolGuideTableHoldsTheExitCodesOfTheHelp) {
    std::string help = tool({"--help"}).output;
    std::string guide = readFile(QOR_TOOL_GUIDE);
    size_t at = help.find("Exit codes:\n");
    ASSERT_NE(at, std::string::npos);
    int rows = 0;
    for (const std::string& line : splitLines(help.substr(at + 12))) {
        if (line.empty()) break;
        size_t text = line.find_first_not_of(' ', line.find(' ', 2));
        std::string row = "| " + line.substr(2, line.find(' ', 2) - 2) + " | " + line.substr(text) + " |";
        EXPECT_TRUE(contains(guide, row)) << row;
        ++rows;
    }
    EXPECT_GE(rows, 7);
}

#ifdef QOR_MAN_PAGE
// Runs a shell command line; its standard output.
std::string shellOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

// Makes one shell word of any text. Inside single quotes nothing but the quote itself is special,
// so that one is written as a closing quote, an escaped quote and an opening one: it's becomes
// 'it'\''s'.
std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs of blanks as one space, so that text reflowed by man compares.
std::string squeezed(const std::string& text) {
    std::string out;
    for (char c : text) {
        bool blank = c == ' ' || c == '\n' || c == '\t';
        // Skips a blank at the start and one that follows another. A run at the end still leaves
        // one space, so " a \n b " becomes "a b ".
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    return out;
}

// Compares the rendered page with the help line by line, so a page made from an older help fails.
// The layout is checked separately: the sections by their order in the rendered text, the
// commands' subsections in the page's source.
TEST_F(ToolTest, TheManPageSaysWhatTheHelpSays) {
    // A width of 300 without hyphenation or justification keeps man from splitting words or
    // stretching lines, and ASCII output avoids typographic characters. What is left of the reflow
    // is evened out by squeezed().
    std::string page = squeezed(shellOutput("MANWIDTH=300 man --nh --nj -E ascii -l '" QOR_MAN_PAGE "' 2>&1"));
    ASSERT_TRUE(contains(page, "qor488cfg - the GPIB configuration")) << page;
    // The empty list stands for `help` alone, the general help. The others are a sample of the
    // commands and not the full set.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{}, {"set", "board"}, {"show", "device"}, {"template", "set"}, {"watch"}}) {
        std::vector<std::string> arguments = {"help"};
        arguments.insert(arguments.end(), command.begin(), command.end());
        // The help is split before squeezing, since afterwards its line ends would be gone. Each
        // line must then appear in the page as one piece.
        for (const std::string& line : splitLines(tool(arguments).output)) {
            std::string text = squeezed(line);
            // help2man makes headings and usage lines its own sections.
            if (text.empty() || text.back() == ':' || contains(text, "Usage: qor488cfg [OPTIONS]")) continue;
            EXPECT_TRUE(contains(page, text)) << testing::PrintToString(command) << ": " << text;
        }
    }
    const std::string help = tool({"--help"}).output;
    // The whole rest of the help after its heading must follow EXIT STATUS without a gap, so
    // neither a missing row nor a changed order gets through.
    EXPECT_TRUE(contains(page, "EXIT STATUS " + squeezed(help.substr(help.find("Exit codes:") + 12)))) << page;
    // The sections a reader looks for, in this order, and each command as a
    // subsection of its own.
    size_t at = 0;
    // Each search starts where the previous section was found, so the order is tested along with
    // the presence. A missing section leaves the position as it was, and the ones after it are
    // still looked for.
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "COMMANDS",
                                "ENVIRONMENT", "FILES", "EXAMPLES", "SEE ALSO"}) {
        size_t found = page.find(std::string(" ") + section + " ", at);
        EXPECT_NE(found, std::string::npos) << section << "\n" << page;
        if (found != std::string::npos) at = found;
    }
    // The squeezed text no longer shows what is a heading, so the subsections are looked up as .SS
    // lines in the page's source.
    const std::string source = readFile(QOR_MAN_PAGE);
    for (const char* command : {"list", "set board", "template set", "check"})
        EXPECT_TRUE(contains(source, std::string("\n.SS \"qor488cfg ") + command + "\"\n")) << command;
    EXPECT_TRUE(contains(page, "qor488cfg apply -")) << page;
}

// The file's page holds every key the library reads, with its value forms
// and default, from the library's own tables.
TEST_F(ToolTest, TheFilePageNamesEveryKeyWithItsFormsAndDefault) {
    const std::string source = readFile(QOR_FILE_MAN_PAGE);
    auto entry = [](std::string key) {
        for (size_t at = key.find('-'); at != std::string::npos; at = key.find('-', at + 2)) key.insert(at, "\\");
        return "\n.B " + key + "\n";
    };
    for (const SectionKeys& keys : {boardSectionKeys(), deviceSectionKeys()}) {
        for (size_t i = 0; i < keys.fieldCount; ++i)
            EXPECT_TRUE(contains(source, entry(keys.fields[i]->key))) << keys.fields[i]->key;
        for (size_t i = 0; i < keys.textCount; ++i)
            EXPECT_TRUE(contains(source, entry(keys.texts[i].key))) << keys.texts[i].key;
    }
    const std::string page = squeezed(shellOutput("MANWIDTH=300 man --nh --nj -E ascii -l '" QOR_FILE_MAN_PAGE "' 2>&1"));
    for (const char* entry : {"TMO None, 10usec, 30usec,", "300sec, 1000sec. Default: 10sec.",
                              "PAD 0 to 30. Default: 0.", "SAD None, or 96 to 126. Default: None.",
                              "BoardName Text of at most 31 characters. Default: None.",
                              "Comments are not kept", "[DEVn] Device template n (1 to 32).",
                              "Every line ends in CR LF, on every system, Linux included"})
        EXPECT_TRUE(contains(page, entry)) << entry << "\n" << page;
}

TEST_F(ToolTest, BothPagesPassTheLinters) {
    for (const char* page : {QOR_MAN_PAGE, QOR_FILE_MAN_PAGE}) {
        // The exit status is printed after the findings, so the single comparison below covers
        // both: a warning adds text before "rc=0", and a failure changes the number.
        std::string lint = shellOutput(std::string("mandoc -T lint -W warning '") + page + "' 2>&1; echo rc=$?");
        EXPECT_EQ(lint, "rc=0\n") << page;
        // lexgrog reads the name line that whatis and apropos use. When it can parse the line, it
        // prints the result in quotes after a colon, which is what the next check looks for.
        std::string name = shellOutput(std::string("lexgrog '") + page + "' 2>&1");
        EXPECT_TRUE(contains(name, ": \"")) << name;
    }
}

// The completion function, sourced into bash as bash-completion would.
std::vector<std::string> completions(const std::string& line) {
    // Sets the variables that bash fills when Tab is pressed, calls the function and prints its
    // candidates one per line. `line` is inserted as shell words, so callers quote an empty word
    // as ''. The last word is the one to complete: COMP_CWORD is the number of words minus one.
    std::string script = "source '" QOR_COMPLETION_SCRIPT "'; COMP_WORDS=('" + helperPath("qor488cfg") + "' " + line +
                         "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _qor488cfg; printf '%s\\n' \"${COMPREPLY[@]}\"";
    // The script contains single quotes itself, so it has to be quoted as a whole before the outer
    // shell passes it to bash.
    std::vector<std::string> lines = splitLines(shellOutput("bash -c " + shellQuoted(script)));
    lines.erase(std::remove(lines.begin(), lines.end(), ""), lines.end());  // printf's line for no candidate
    return lines;
}

TEST_F(ToolTest, BashCompletesCommandsOptionsBoardsAndKeys) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(completions("'se'"), (Lines{"set"}));
    EXPECT_EQ(completions("show ''"), (Lines{"board", "device", "--help", "--version", "--json", "--timeout"}));
    EXPECT_EQ(completions("set board 0 --b"), (Lines{"--both"}));
    EXPECT_EQ(completions("set board 0 PA"), (Lines{"PAD="}));
    EXPECT_EQ(completions("get device 5 DeviceN"), (Lines{"DeviceName"}));
    Lines boards = completions("show board ''");
    EXPECT_TRUE(std::find(boards.begin(), boards.end(), "99") != boards.end());
    EXPECT_TRUE(std::find(boards.begin(), boards.end(), "100") == boards.end());
    EXPECT_EQ(completions("list --timeout ''"), Lines{});
    // bash breaks KEY=VALUE at "=": the values come after it.
    EXPECT_EQ(completions("set board 0 EOT = ''"), (Lines{"No", "Yes"}));
    Lines times = completions("set board 0 TMO = ''");
    ASSERT_FALSE(times.empty());
    EXPECT_EQ(times.front(), "None");
    EXPECT_EQ(times.back(), "1000sec");
    EXPECT_EQ(completions("set device 3 EOScmp = 8"), (Lines{"8-bit"}));
    // A file operand is the shell's; options only after a dash.
    EXPECT_EQ(completions("apply ''"), Lines{});
    EXPECT_EQ(completions("check ''"), Lines{});
    EXPECT_EQ(completions("template set LAB ''"), Lines{});
    EXPECT_EQ(completions("apply --d"), (Lines{"--dry-run"}));
    EXPECT_EQ(completions("help se"), (Lines{"set"}));
    EXPECT_EQ(completions("help set ''"), (Lines{"board", "device", "--help", "--version", "--json", "--timeout"}));
    EXPECT_EQ(completions("--json sh"), (Lines{"show"}));
    EXPECT_EQ(completions("--timeout 100 li"), (Lines{"list"}));
    // The station's own boards and templates come first.
    ASSERT_EQ(tool({"set", "board", "7", "BoardType=0x1A"}).exitCode, 0);
    ASSERT_EQ(tool({"set", "device", "4", "DeviceName=DMM"}).exitCode, 0);
    for (const char* command : {"show", "get", "remove", "restore"}) {
        Lines listed = completions(std::string(command) + " board ''");
        ASSERT_FALSE(listed.empty()) << command;
        EXPECT_EQ(listed.front(), "7") << command;
    }
    Lines devices = completions("show device ''");
    EXPECT_TRUE(std::find(devices.begin(), devices.end(), "DMM") != devices.end());
    EXPECT_TRUE(std::find(devices.begin(), devices.end(), "0") == devices.end());  // templates start at 1
    EXPECT_EQ(completions("get device D"), (Lines{"DEV1", "DEV2", "DEV3", "DMM", "DEV5", "DEV6", "DEV7", "DEV8",
                                                  "DEV9", "DEV10", "DEV11", "DEV12", "DEV13", "DEV14", "DEV15",
                                                  "DEV16", "DEV17", "DEV18", "DEV19", "DEV20", "DEV21", "DEV22",
                                                  "DEV23", "DEV24", "DEV25", "DEV26", "DEV27", "DEV28", "DEV29",
                                                  "DEV30", "DEV31", "DEV32"}));
}

// A real interactive bash in tmux, as an administrator uses it: the
// completion script sourced, the tool on PATH, in `folder`.
class InteractiveBash {
public:
    explicit InteractiveBash(const std::string& folder)
        : tmux_("tmux -L qor488cfg-test-" + std::to_string(::getpid()) + " ") {
        const char* programData = std::getenv("PROGRAMDATA");
        started_ = std::system((tmux_ + "new-session -d -x 200 -y 20 'env -i HOME=/tmp TERM=xterm PATH=/usr/bin:/bin "
                                        "PROGRAMDATA=" + std::string(programData ? programData : "") +
                                " bash --norc --noprofile'")
                                   .c_str()) == 0;
        type("\"PS1='$ '; cd '" + folder + "'; source '" QOR_COMPLETION_SCRIPT "'; PATH='" + programFolder() +
             "':\\$PATH; clear\" Enter");
    }
    ~InteractiveBash() { EXPECT_EQ(std::system((tmux_ + "kill-server").c_str()), 0); }

    bool started() const { return started_; }
    // Keys as tmux send-keys takes them: quoted text, Tab, Enter, C-u.
    void type(const std::string& keys) { EXPECT_EQ(std::system((tmux_ + "send-keys -t 0 " + keys).c_str()), 0); }
    std::string screen() { return shellOutput(tmux_ + "capture-pane -p -t 0"); }
    bool screenShows(const std::string& text) {
        for (int i = 0; i < 100; ++i) {
            if (contains(screen(), text)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
    std::string tmux_;
    bool started_ = false;
};

// In a real interactive bash, as an administrator presses Tab.
TEST_F(ToolTest, TabCompletesInAnInteractiveShell) {
    if (shellOutput("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_EQ(tool({"list"}).exitCode, 0);
    const std::string files = scratch.file("files");
    fs::create_directory(files);
    writeFile(files + "/lab.json", "{}");
    InteractiveBash shell(files);
    ASSERT_TRUE(shell.started());
    EXPECT_TRUE(shell.screenShows("$"));
    shell.type("'qor488cfg set board 0 TMO=1000' Tab");
    EXPECT_TRUE(shell.screenShows("$ qor488cfg set board 0 TMO=1000sec")) << shell.screen();
    shell.type("C-u 'qor488cfg appl' Tab");
    EXPECT_TRUE(shell.screenShows("$ qor488cfg apply")) << shell.screen();
    // A file, not "--".
    shell.type("Tab");
    EXPECT_TRUE(shell.screenShows("$ qor488cfg apply lab.json")) << shell.screen();
    shell.type("C-u 'qor488cfg set board 0 EOT=' Tab Tab");
    EXPECT_TRUE(shell.screenShows("No   Yes") || shell.screenShows("No  Yes")) << shell.screen();
}

// Whoever may write gpib.ini names device templates; root pressing Tab
// after "get device" must not run what such a name says, nor be offered
// it to run on Enter.
TEST_F(ToolTest, TabNeverRunsWhatADeviceNameSays) {
    if (shellOutput("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    const std::string files = scratch.file("files");
    fs::create_directory(files);
    const std::string ran = scratch.file("ran");
    writeFile(files + "/p", "#!/bin/sh\ntouch '" + ran + "'\necho DEVX\n");
    ASSERT_EQ(::chmod((files + "/p").c_str(), 0755), 0);
    ASSERT_EQ(tool({"set", "device", "4", "DeviceName=$(./p)"}).exitCode, 0);
    ASSERT_EQ(tool({"set", "device", "5", "DeviceName=`./p`"}).exitCode, 0);
    ASSERT_EQ(tool({"set", "device", "6", "DeviceName=SCOPE"}).exitCode, 0);
    ASSERT_EQ(tool({"set", "device", "7", "DeviceName=--force"}).exitCode, 0);
    InteractiveBash shell(files);
    ASSERT_TRUE(shell.started());
    EXPECT_TRUE(shell.screenShows("$"));
    shell.type("'qor488cfg get device ' Tab Tab");
    EXPECT_TRUE(shell.screenShows("SCOPE")) << shell.screen();
    EXPECT_FALSE(fileExists(ran)) << shell.screen();
    // The names are left out, and so is one the tool would take for an
    // option; the templates' numbers stand for them.
    using Lines = std::vector<std::string>;
    Lines offered = completions("get device ''");
    for (const char* name : {"$(./p)", "`./p`", "--force"})
        EXPECT_TRUE(std::find(offered.begin(), offered.end(), name) == offered.end()) << name;
    for (const char* number : {"4", "5", "7", "SCOPE"})
        EXPECT_TRUE(std::find(offered.begin(), offered.end(), number) != offered.end()) << number;
    EXPECT_FALSE(fileExists(ran));
}
#endif

// Goes through the commands beside the board's life cycle: templates by number and by name,
// template files, the search for a free board number, and the version check.
TEST_F(ToolTest, DevicesTemplatesNewBoardAndVersions) {
    ASSERT_EQ(tool({"set", "device", "5", "DeviceName=SCOPE", "PAD=9", "TMO=1sec"}).exitCode, 0);
    ToolRun byName = tool({"--json", "show", "device", "SCOPE"});
    EXPECT_TRUE(contains(byName.output, "{\"schema\": 1, \"device\": 5, \"keys\": {\"Connect\": \"GPIB0\"")) << byName.output;
    EXPECT_TRUE(contains(byName.output, "\"PAD\": 9,")) << byName.output;
    // Template 6 was not changed: it still carries its default name, and it can be shown although
    // nothing was set for it.
    EXPECT_TRUE(contains(tool({"show", "device", "6"}).output, "  DeviceName  DEV6\n"));
    EXPECT_EQ(tool({"show", "device", "NOSUCH"}).exitCode, 4);

    std::string file = scratch.file("templates.ini");
    // The file does not exist yet, so `template set` creates it. The next line reads it with a
    // lower-case section name, which finds the same section.
    ASSERT_EQ(tool({"template", "set", "GPIB0", file, "BoardType=0x11", "BoardName=LAB"}).exitCode, 0);
    EXPECT_TRUE(contains(tool({"template", "get", "gpib0", file}).output, "  BoardName               LAB\n"));
    EXPECT_EQ(tool({"template", "set", "GPIB0", file, "PAD=31"}).exitCode, 5);

    // With board 0 configured, `new` has to pass over it and offer 1.
    tool({"set", "board", "0", "BoardType=0x1A"});
    EXPECT_TRUE(contains(tool({"new"}).output, "board 1 is free"));

    ToolRun version = tool({"version"});
    EXPECT_EQ(version.output, "qor488config 25.5.0f98 (serves back to 15.0.0d25)\n");
    // The library is 25.5.0, which lies above the second version given here, 25.0, but below the
    // 26.0 of the next call. The first check therefore succeeds and the next fails with a status.
    EXPECT_EQ(tool({"version", "--check", "26.0", "25.0"}).exitCode, 0);
    ToolRun tooNew = tool({"--json", "version", "--check", "30.0", "26.0"});
    EXPECT_EQ(tooNew.exitCode, 4);
    EXPECT_TRUE(contains(tooNew.output, "\"check\": {\"status\": -50570")) << tooNew.output;
}

// A lock held elsewhere: how long the tool waited, where the lock is, who
// holds it where the system says, and how to find out where it does not.
TEST_F(ToolTest, AHeldLockIsReportedInWords) {
    std::string holderOut = scratch.file("holder.txt");
    auto holder = start({"hold", "2000"}, holderOut);
    ASSERT_TRUE(waitForLine(holderOut, "held 0"));
    ToolRun r = tool({"--timeout", "100", "list"});
    ToolRun check = tool({"check"});
    ToolRun json = tool({"--json", "check"});
    EXPECT_EQ(holder->wait(), 0);
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_TRUE(contains(r.output, "lock: another process held the configuration lock for the whole time-out "
                                   "(status -50560); waited 100 ms for "))
        << r.output;
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_TRUE(contains(json.output, "\"lock\": {\"held\": true, ")) << json.output;
#ifdef _WIN32
    const std::string lock = "the mutex Global\\QOR488CONFIG_ConfigurationLock";
    EXPECT_TRUE(contains(r.output, "waited 100 ms for " + lock + "; Sysinternals' handle -a")) << r.output;
    EXPECT_TRUE(contains(check.output, iniPath() + ": note: the configuration lock (" + lock +
                                           ") is held now, the system does not say by whom"))
        << check.output;
#else
    const std::string lockFile = configFolder + "/" + kLockFileName;
    const std::regex holderText("held by process [0-9]+ \\(qor_client\\) of account root");
    EXPECT_TRUE(contains(r.output, "waited 100 ms for the lock file " + lockFile + ", held by process ")) << r.output;
    EXPECT_TRUE(std::regex_search(r.output, holderText)) << r.output;
    EXPECT_TRUE(contains(r.output, "; fuser -v " + lockFile + " (as root) lists the processes that have the lock "
                                   "file open, the holder among them"))
        << r.output;
    EXPECT_TRUE(contains(check.output, iniPath() + ": note: the configuration lock (the lock file " + lockFile +
                                           ") is held now, by process "))
        << check.output;
    EXPECT_TRUE(contains(check.output, "; commands wait for it up to their --timeout\n")) << check.output;

    // An account that may not see the holder's descriptors is told how to
    // find it.
    std::string reason;
    const TestAccounts* accounts = testAccounts(&reason);
    if (!accounts) GTEST_SKIP() << reason;
    ASSERT_TRUE(openPathToOthers(configFolder));
    ASSERT_TRUE(openPathToOthers(scratch.path()));
    holder = start({"hold", "2000"}, holderOut);
    ASSERT_TRUE(waitForLine(holderOut, "held 0"));
    ToolRun outsider = toolAs(accounts->outsider, {"check"});
    EXPECT_EQ(holder->wait(), 0);
    EXPECT_TRUE(contains(outsider.output, "is held now, the system does not say by whom: fuser -v " + lockFile))
        << outsider.output;
#endif
    ToolRun free = tool({"--json", "check"});
    EXPECT_TRUE(contains(free.output, "\"lock\": {\"held\": false, \"holder\": null}")) << free.output;
}

TEST_F(ToolTest, CheckNamesLinesOfWhatReadsDifferently) {
    tool({"list"});
    // The file the library writes itself has no findings. Each finding below therefore comes from
    // the edits that follow.
    EXPECT_EQ(tool({"check"}).exitCode, 0);
    std::string text = readFile(iniPath());
    // Changes the first match only, which lies in [GPIB0] for the keys used here. A failed ASSERT
    // inside the lambda leaves the lambda and not the test, but the test is still marked as
    // failed.
    auto replace = [&](const std::string& from, const std::string& to) {
        size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace("BoardType=0xFF", "BoardType=FF");  // [GPIB0]
    replace("TMO=10sec", "TMO=default");       // [GPIB0]
    // The new line goes in below [GPIB0], so the line numbers 10 and 26 expected there stay valid.
    replace("[GPIB3]", "[GPIB3]\r\nthis is no key");
    // A section with a single key and no backup, which gives two findings. With the two changed
    // values and the line that is no key the total is 5, the number the last expected line names.
    text += "\r\n[GPIB7]\r\nPAD=3\r\n";
    writeFile(iniPath(), text);
    ToolRun r = tool({"check"});
    EXPECT_EQ(r.exitCode, 1);
    // Line numbers of the library's default file.
    const char* expected[] = {
        ":10: [GPIB0] BoardType: \"FF\" reads as \"0x00\"",
        ":26: [GPIB0] TMO: \"default\" reads as \"None\"",
        ": skipped: not a section, a KEY=VALUE line or a ; comment",
        ": [GPIB7]: lacks AUTOPOLL, BoardType, CICPROT",
        ": [GPIB7]: has no [BACKUPGPIB7] twin",
        "5 findings",
    };
    for (const char* line : expected) EXPECT_TRUE(contains(r.output, line)) << line << "\n" << r.output;
    // In JSON the line number, section and key are separate members, so a program need not take
    // the text form apart.
    EXPECT_TRUE(contains(tool({"--json", "check"}).output, "{\"line\": 10, \"section\": \"GPIB0\", \"key\": "
                                                            "\"BoardType\", \"problem\": "));
}

// Starts without the configuration folder and shows what the tool says before, during and after
// `init`. At the end it puts a folder in the place of the file, which is another reason for a
// failed start.
TEST_F(ToolTest, InitCreatesTheFolderAndTheDefaultFile) {
    fs::remove_all(configFolder);
    // `path` gives its answer without a folder or a library start, so a user can ask where the
    // file would be.
    ToolRun path = tool({"path"});
    EXPECT_EQ(path.output, iniPath() + "\n");
    // The library does not create the folder; Windows refuses to load it then.
    ToolRun before = tool({"list"});
    EXPECT_NE(before.exitCode, 0);
    EXPECT_EQ(before.exitCode, 3);
    EXPECT_TRUE(contains(before.output, "the library could not start because the configuration folder " +
                                            configFolder + " is missing; 'qor488cfg init' creates it"))
        << before.output;
#ifdef _WIN32
    ToolRun init = tool({"init", "--group", "Users"});
#else
    // The tester's own group, which anyone may give a folder of theirs.
    ToolRun init = tool({"init", "--group", getgrgid(getgid())->gr_name});
#endif
    ASSERT_EQ(init.exitCode, 0) << init.output;
    EXPECT_EQ(init.output, iniPath() + " is ready\n");
    // The size of the library's default file in bytes. It changes with any change to that default
    // text.
    EXPECT_EQ(fs::file_size(iniPath()), 7161u);
#ifndef _WIN32
    struct stat info;
    ASSERT_EQ(stat(configFolder.c_str(), &info), 0);
    // The mask removes the bits for the kind of file and keeps the permissions with setgid, which
    // must be there so that new files take the folder's group.
    EXPECT_EQ(info.st_mode & 07777, 02775u);
    EXPECT_EQ(info.st_gid, getgid());
#endif
    EXPECT_EQ(tool({"init"}).exitCode, 0);  // again: nothing to do
    // A folder where gpib.ini should be: the library cannot load it.
    fs::remove(iniPath());
    // A folder under the file's name exists, so a test for existence alone would be content with
    // it. The message has to name the real reason.
    fs::create_directory(iniPath());
    ToolRun folderAsFile = tool({"list"});
    EXPECT_EQ(folderAsFile.exitCode, 3);
    EXPECT_TRUE(contains(folderAsFile.output, iniPath() + " is not a regular file")) << folderAsFile.output;
    fs::remove(iniPath());
    // An unknown group is an error in the command line, code 2, and is reported although the
    // folder already exists.
    EXPECT_EQ(tool({"init", "--group", "no-such-group-here"}).exitCode, 2);
}

// A start the library refuses is named by its cause, not by the lock or
// the watch that did not fail.
TEST_F(ToolTest, AStartRefusedForAnOversizedFileSaysSo) {
    ASSERT_EQ(tool({"list"}).exitCode, 0);
    fs::resize_file(iniPath(), (64ull << 20) + 1);  // sparse
    ToolRun r = tool({"list"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(contains(r.output, "qor488cfg: the library cannot read its configuration: " + iniPath() +
                                       " holds 67108865 bytes, more than the 64 MiB it loads; it was left as it is"))
        << r.output;
    // The start failed before any lock was asked for, so the word must not appear and send the
    // reader looking for another process.
    EXPECT_FALSE(contains(r.output, "lock")) << r.output;
    // The file still has its full size: it was neither cut short nor replaced by a default one.
    EXPECT_EQ(fs::file_size(iniPath()), (64ull << 20) + 1);
}

#ifndef _WIN32
TEST_F(ToolTest, AStartWithoutGpibIniInAFolderTheAccountMayNotWriteSaysSo) {
    std::string reason;
    const TestAccounts* accounts = testAccounts(&reason);
    if (!accounts) GTEST_SKIP() << reason;
    ASSERT_EQ(tool({"list"}).exitCode, 0);  // the folder's lock file, made by its owner
    // Leaves the folder with its lock file but without gpib.ini, so the library has to create the
    // default file, which is the step that fails.
    fs::remove(iniPath());
    ASSERT_TRUE(openPathToOthers(configFolder));
    // Others may enter the folder but not write to it. It is set after openPathToOthers, so this
    // mode is the final one.
    ASSERT_EQ(::chmod(configFolder.c_str(), 0755), 0);
    ASSERT_TRUE(openPathToOthers(scratch.path()));
    ToolRun r = toolAs(accounts->outsider, {"list"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(contains(r.output, "qor488cfg: the library could not start: there is no " + iniPath() +
                                       ", and this account may not create its default one in " + configFolder))
        << r.output;
    // The lock file exists and is not the reason, so the message must not blame it.
    EXPECT_FALSE(contains(r.output, "lock cannot be opened")) << r.output;
    EXPECT_FALSE(fileExists(iniPath()));
}

// The library gives one status for every reason it cannot load the file;
// the tool names this one. Root reads any file, so another account runs it.
TEST_F(ToolTest, AFileTheUserCannotReadIsNamedAsSuch) {
    std::string reason;
    const TestAccounts* accounts = testAccounts(&reason);
    if (!accounts) GTEST_SKIP() << reason;
    ASSERT_EQ(tool({"list"}).exitCode, 0);  // the default file, the tester's own
    // The folder and the path to it are opened below, so the mode of the file is the one thing
    // that keeps the other account out.
    ASSERT_EQ(::chmod(iniPath().c_str(), 0600), 0);
    ASSERT_TRUE(openPathToOthers(configFolder));
    ASSERT_TRUE(openPathToOthers(scratch.path()));
    ToolRun r = toolAs(accounts->outsider, {"list"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(contains(r.output, iniPath() + " is unreadable (Permission denied)")) << r.output;
}
#endif

#ifndef _WIN32
// After a failed start the tool looks at gpib.ini again to name the cause;
// by then a FIFO may stand where a regular file stood, and must not hold
// the tool. A member swaps the two back and forth while the tool starts.
TEST_F(ToolTest, ACauseOfAFailedStartIsNamedWithoutBlockingOnAFifo) {
    ASSERT_EQ(tool({"list"}).exitCode, 0);  // the default file
    const std::string ini = iniPath(), fifo = configFolder + "/swap.fifo";
    const std::string defaults = readFile(ini);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // One exchange of the two names per call, as fast as the system goes.
    std::atomic<bool> stop{false};
    // RENAME_EXCHANGE swaps the two names in one step, so gpib.ini exists at each moment, either
    // as the regular file or as the FIFO. With two plain renames there would be moments without
    // any file, which is a different failure.
    std::thread swapper([&] {
        while (!stop) ::renameat2(AT_FDCWD, fifo.c_str(), AT_FDCWD, ini.c_str(), RENAME_EXCHANGE);
    });
    const std::string program = helperPath("qor488cfg");
    // `held` counts runs that had to be killed, `failedStarts` those that ended with code 3. The
    // second shows whether the situation under test came up at all.
    int held = 0, failedStarts = 0;
    // Many short runs, because it is a matter of chance which of the two files a start meets. The
    // first blocked run ends the loop, as each would cost ten seconds.
    for (int run = 0; run < 300 && held == 0; ++run) {
        // Started by hand because the loop below needs the process number to poll the child and,
        // if necessary, to kill it.
        pid_t child = ::fork();
        if (child == 0) {
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl(program.c_str(), program.c_str(), "list", static_cast<char*>(nullptr));
            ::_exit(126);
        }
        // A start takes milliseconds: one still running after ten seconds
        // is blocked for good.
        int status = 0;
        // waitpid with WNOHANG returns 0 while the child still runs. Each round sleeps 1000
        // microseconds, so 10000 rounds are at least ten seconds.
        for (int waited = 0; ::waitpid(child, &status, WNOHANG) == 0; ++waited) {
            if (waited == 10000) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                // The child has been killed and collected by now. Its status says it ended by a
                // signal, so it is not counted as a failed start below.
                ++held;
                break;
            }
            ::usleep(1000);
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 3) ++failedStarts;
    }
    // The thread must have ended before the names are touched, or it could swap them between the
    // calls that remove them.
    stop = true;
    swapper.join();
    // After an unknown number of swaps it is open which name holds the FIFO. Both are removed and
    // the default file is written anew from the bytes kept at the beginning.
    fs::remove(ini);
    fs::remove(fifo);
    writeFile(ini, defaults);
    EXPECT_EQ(held, 0) << failedStarts << " failed starts";
    // Without a single failed start the FIFO was never met, and `held` being 0 would prove
    // nothing.
    EXPECT_GT(failedStarts, 0) << "no start met the FIFO";
}
#endif

TEST_F(ToolTest, WatchSaysWhichBoardsChangedAndHow) {
    ASSERT_EQ(tool({"set", "board", "2", "BoardType=0x1A", "PAD=1", "TMO=3sec"}).exitCode, 0);
    for (bool json : {false, true}) {
        std::string out = scratch.file(json ? "watch-json.txt" : "watch.txt");
        std::vector<std::string> arguments = {"watch", "--count", "2"};
        if (json) arguments.insert(arguments.begin(), "--json");
        auto watcher = startTool(arguments, out);
        ASSERT_TRUE(waitForLine(out, json ? "{\"schema\": 1, \"time\": " : "watching for board changes"));
        ASSERT_EQ(tool({"set", "board", "2", json ? "PAD=1" : "PAD=7", json ? "TMO=3sec" : "TMO=10sec"}).exitCode, 0);
        for (int i = 0; i < 400 && !contains(textOf(out), json ? "boards-changed" : "boards changed"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // A template changed on its own is seen with the next board change.
        ASSERT_EQ(tool({"set", "device", "4", json ? "PAD=4" : "PAD=9"}).exitCode, 0);
        ASSERT_EQ(tool({"set", "board", "5", json ? "BoardType=0xFF" : "BoardType=0x1A"}).exitCode, 0);
        EXPECT_EQ(watcher->wait(), 0);
        std::string text = textOf(out);
        if (json) {
            EXPECT_TRUE(contains(text, "\"event\": \"boards-changed\", \"configured\": [2, 5], \"changes\": "
                                       "[{\"board\": 2, \"change\": \"changed\", \"keys\": [{\"key\": \"PAD\", "
                                       "\"before\": 7, \"after\": 1}, {\"key\": \"TMO\", \"before\": \"10sec\", "
                                       "\"after\": \"3sec\"}]}]}\n"))
                << text;
            EXPECT_TRUE(contains(text, "\"configured\": [2], \"changes\": [{\"board\": 5, \"change\": \"removed\", "
                                       "\"keys\": []}, {\"device\": 4, \"change\": \"changed\", \"keys\": "
                                       "[{\"key\": \"PAD\", \"before\": 9, \"after\": 4}]}]}\n"))
                << text;
        } else {
            EXPECT_TRUE(contains(text, "Z  boards changed; configured: 2\n  board 2: PAD 1 -> 7, TMO 3sec -> 10sec\n"))
                << text;
            EXPECT_TRUE(contains(text, "Z  boards changed; configured: 2 5\n  board 5 added\n  device 4: PAD 4 -> 9\n"))
                << text;
        }
    }
}

#ifndef _WIN32
TEST_F(ToolTest, WatchEndsOnCtrlCWithTheShellsCode) {
    std::string out = scratch.file("watch.txt");
    const std::string program = helperPath("qor488cfg");
    // The shell starts it in the background, where SIGINT comes ignored;
    // watch takes it back, as an interactive shell's Ctrl+C sends it.
    int code = ChildProcess({"/bin/sh", "-c",
                             "'" + program + "' watch & pid=$!; i=0; while [ $i -lt 200 ] && ! grep -q watching '" +
                                 out + ".w' 2>/dev/null; do i=$((i+1)); sleep 0.05; done; kill -INT $pid; wait $pid"},
                            out + ".w")
                   .wait();
    EXPECT_EQ(code, 130) << textOf(out + ".w");
}
#endif

}  // namespace
