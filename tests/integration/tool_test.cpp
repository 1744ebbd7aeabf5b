// The qor488cfg tool in real processes against the real library.
#include "helpers/temp_folder.h"
#include "helpers/tool_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

TEST_F(ToolTest, SetThenListAndShowWhatWasCommitted) {
    EXPECT_EQ(tool({"list"}).output, "no board is configured\n");
    ToolRun set = tool({"set", "board", "1", "BoardType=0x1A", "BoardName=PCI-1", "TMO=3sec", "PAD=4", "SAD=96"});
    ASSERT_EQ(set.exitCode, 0) << set.output;
    EXPECT_EQ(tool({"list"}).output,
              "BOARD  NAME   TYPE  ADDRESS       TMO\n"
              "1      PCI-1  0x1A  PAD 4 SAD 96  3sec\n");
    ToolRun show = tool({"--json", "show", "board", "1"});
    EXPECT_EQ(show.exitCode, 0);
    EXPECT_TRUE(contains(show.output, "{\"board\": 1, \"state\": \"configured\", \"keys\": {\"AUTOPOLL\": \"Yes\""))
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

TEST_F(ToolTest, RefusedEditsNameTheKeyAndWriteNothing) {
    tool({"list"});  // the library writes the default file
    const std::string before = readFile(iniPath());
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
        {"PAD", "\"PAD\" is not KEY=VALUE"},
    };
    for (const Case& c : cases) {
        ToolRun r = tool({"set", "board", "0", "TMO=3sec", c.edit});
        EXPECT_EQ(r.exitCode, 5) << c.edit;
        EXPECT_TRUE(contains(r.output, c.message)) << r.output;
        EXPECT_TRUE(contains(r.output, "nothing was written")) << r.output;
    }
    EXPECT_EQ(readFile(iniPath()), before);
}

TEST_F(ToolTest, UsageErrorsAndHelp) {
    const std::vector<std::string> wrong[] = {
        {}, {"frobnicate"}, {"show", "board", "100"}, {"show", "board"}, {"set", "board", "x", "PAD=1"},
        {"--timeout"}, {"--colour", "list"}, {"show", "device", "33"}, {"version", "--check", "26.0"}};
    for (const auto& arguments : wrong) EXPECT_EQ(tool(arguments).exitCode, 2) << testing::PrintToString(arguments);
    ToolRun help = tool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(contains(help.output, "Exit codes: 0 done, 1 check found problems"));
    ToolRun showHelp = tool({"show", "--help"});
    EXPECT_TRUE(contains(showHelp.output, "  show board N [--backup]")) << showHelp.output;
    EXPECT_FALSE(contains(showHelp.output, "  list")) << showHelp.output;
}

TEST_F(ToolTest, DevicesTemplatesNewBoardAndVersions) {
    ASSERT_EQ(tool({"set", "device", "5", "DeviceName=SCOPE", "PAD=9", "TMO=1sec"}).exitCode, 0);
    ToolRun byName = tool({"--json", "show", "device", "SCOPE"});
    EXPECT_TRUE(contains(byName.output, "{\"device\": 5, \"keys\": {\"Connect\": \"GPIB0\"")) << byName.output;
    EXPECT_TRUE(contains(byName.output, "\"PAD\": \"9\"")) << byName.output;
    EXPECT_TRUE(contains(tool({"show", "device", "6"}).output, "  DeviceName  DEV6\n"));
    EXPECT_EQ(tool({"show", "device", "NOSUCH"}).exitCode, 4);

    std::string file = scratch.file("templates.ini");
    ASSERT_EQ(tool({"template", "set", "GPIB0", file, "BoardType=0x11", "BoardName=LAB"}).exitCode, 0);
    EXPECT_TRUE(contains(tool({"template", "get", "gpib0", file}).output, "  BoardName               LAB\n"));
    EXPECT_EQ(tool({"template", "set", "GPIB0", file, "PAD=31"}).exitCode, 5);

    tool({"set", "board", "0", "BoardType=0x1A"});
    EXPECT_TRUE(contains(tool({"new"}).output, "board 1 is free"));

    ToolRun version = tool({"version"});
    EXPECT_EQ(version.output, "qor488config 25.5.0f98 (serves back to 15.0.0d25)\n");
    EXPECT_EQ(tool({"version", "--check", "26.0", "25.0"}).exitCode, 0);
    ToolRun tooNew = tool({"--json", "version", "--check", "30.0", "26.0"});
    EXPECT_EQ(tooNew.exitCode, 4);
    EXPECT_TRUE(contains(tooNew.output, "\"check\": {\"status\": -50570")) << tooNew.output;
}

TEST_F(ToolTest, AHeldLockIsReportedInWords) {
    std::string holderOut = scratch.file("holder.txt");
    auto holder = start({"hold", "1500"}, holderOut);
    ASSERT_TRUE(waitForLine(holderOut, "held 0"));
    ToolRun r = tool({"--timeout", "100", "list"});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_TRUE(contains(r.output, "lock: another process held the configuration lock for the whole time-out "
                                   "(status -50560)"))
        << r.output;
    EXPECT_EQ(holder->wait(), 0);
}

TEST_F(ToolTest, CheckNamesLinesOfWhatReadsDifferently) {
    tool({"list"});
    EXPECT_EQ(tool({"check"}).exitCode, 0);
    std::string text = readFile(iniPath());
    auto replace = [&](const std::string& from, const std::string& to) {
        size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace("BoardType=0xFF", "BoardType=FF");  // [GPIB0]
    replace("TMO=10sec", "TMO=default");       // [GPIB0]
    replace("[GPIB3]", "[GPIB3]\r\nthis is no key");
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
    EXPECT_TRUE(contains(tool({"--json", "check"}).output, "{\"line\": 10, \"section\": \"GPIB0\", \"key\": "
                                                            "\"BoardType\", \"problem\": "));
}

TEST_F(ToolTest, InitCreatesTheFolderAndTheDefaultFile) {
    fs::remove_all(configFolder);
    ToolRun path = tool({"path"});
    EXPECT_EQ(path.output, iniPath() + "\n");
    // The library does not create the folder; Windows refuses to load it then.
    ToolRun before = tool({"list"});
    EXPECT_NE(before.exitCode, 0);
    EXPECT_TRUE(contains(before.output, "qor488cfg init")) << before.output;
#ifdef _WIN32
    ToolRun init = tool({"init", "--group", "Users"});
#else
    // The tester's own group, which anyone may give a folder of theirs.
    ToolRun init = tool({"init", "--group", getgrgid(getgid())->gr_name});
#endif
    ASSERT_EQ(init.exitCode, 0) << init.output;
    EXPECT_EQ(init.output, iniPath() + " is ready\n");
    EXPECT_EQ(fs::file_size(iniPath()), 7161u);
#ifndef _WIN32
    struct stat info;
    ASSERT_EQ(stat(configFolder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 02775u);
    EXPECT_EQ(info.st_gid, getgid());
#endif
    EXPECT_EQ(tool({"init"}).exitCode, 0);  // again: nothing to do
    EXPECT_EQ(tool({"init", "--group", "no-such-group-here"}).exitCode, 4);
}

TEST_F(ToolTest, WatchSeesASetFromAnotherProcess) {
    for (bool json : {false, true}) {
        std::string out = scratch.file(json ? "watch-json.txt" : "watch.txt");
        std::vector<std::string> arguments = {"watch", "--count", "1"};
        if (json) arguments.insert(arguments.begin(), "--json");
        auto watcher = startTool(arguments, out);
        ASSERT_TRUE(waitForLine(out, json ? "{\"time\": " : "watching for board changes"));
        ASSERT_EQ(tool({"set", "board", "2", json ? "TMO=1sec" : "BoardType=0x1A"}).exitCode, 0);
        EXPECT_EQ(watcher->wait(), 0);
        std::string text = textOf(out);
        if (json)
            EXPECT_TRUE(contains(text, "\", \"event\": \"boards-changed\", \"configured\": [2]}\n")) << text;
        else
            EXPECT_TRUE(contains(text, "Z  boards changed; configured: 2\n")) << text;
    }
}

}  // namespace
