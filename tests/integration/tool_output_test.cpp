// What the tool writes, read as a terminal and a script read it: names
// from gpib.ini never reach a terminal as control sequences, and with
// --json every line on stderr is one JSON object.
#include "helpers/tool_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using Json = nlohmann::json;

// Retitles the terminal, clears it, and starts a one-byte CSI.
const std::string kHostileName = "\x1B]2;pwned\x07\x1B[2J\x9B" "1m";
// Eight bytes at most; lower-case letters, which check quotes the name for.
const std::string kHostileDevice = "\x1B[2Jab\x9B";

class ToolOutputTest : public ToolTest {
protected:
    // Board 4 and device template 3 named as an attacker who may write
    // gpib.ini would name them.
    void plantHostileNames() {
        ASSERT_EQ(tool({"set", "board", "4", "BoardType=0x1A", "BoardName=PLACEHOLDER"}).exitCode, 0);
        ASSERT_EQ(tool({"set", "device", "3", "DeviceName=DEVHOLD"}).exitCode, 0);
        std::string text = readFile(iniPath());
        for (const auto& [placeholder, name] : {std::pair<std::string, std::string>{"PLACEHOLDER", kHostileName},
                                                {"DEVHOLD", kHostileDevice}}) {
            size_t at = text.find(placeholder);
            ASSERT_NE(at, std::string::npos) << placeholder;
            text.replace(at, placeholder.size(), name);
        }
        writeFile(iniPath(), text);
    }

    // What a terminal would obey in the output: C0 other than the line end,
    // DEL, C1 controls (raw or as UTF-8) and bytes that are no UTF-8, each
    // as "\xNN@OFFSET"; empty when there is none.
    static std::string terminalControls(const std::string& output) {
        std::string found;
        auto note = [&](size_t at) {
            char hex[32];
            std::snprintf(hex, sizeof hex, "\\x%02X@%zu ", static_cast<unsigned char>(output[at]), at);
            found += hex;
        };
        for (size_t at = 0; at < output.size();) {
            unsigned char c = static_cast<unsigned char>(output[at]);
            size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
            unsigned point = length == 1 ? c : length ? (c & (0xFF >> (length + 1))) : 0;
            bool whole = length != 0 && at + length <= output.size();
            for (size_t i = 1; whole && i < length; ++i) {
                unsigned char next = static_cast<unsigned char>(output[at + i]);
                whole = (next & 0xC0) == 0x80;
                point = point << 6 | (next & 0x3F);
            }
            if (!whole || (point < 0x20 && point != '\n') || (point >= 0x7F && point <= 0x9F)) {
                note(at);
                ++at;
            } else {
                at += length;
            }
        }
        return found;
    }
};

TEST_F(ToolOutputTest, NamesFromTheFileReachTheTerminalEscapedFromEveryCommand) {
    plantHostileNames();
    const std::string shownBoard = "\\x1B]2;pwned\\x07\\x1B[2J\\x9B1m", shownDevice = "\\x1B[2Jab\\x9B";
    const std::string badDocument = scratch.file("bad.json");
    writeFile(badDocument, "{\"schema\": 1, \"boards\": [{\"board\": 4, \"working\": {\"\\u001b]2;pwned\\u0007\": 1}}]}");
    const std::string templateFile = scratch.file("template.ini");
    ASSERT_EQ(tool({"template", "set", "LAB", templateFile, "BoardName=PLACEHOLDER"}).exitCode, 0);
    std::string saved = readFile(templateFile);
    saved.replace(saved.find("PLACEHOLDER"), 11, kHostileName);
    writeFile(templateFile, saved);
    struct Case {
        std::vector<std::string> arguments;
        std::string shows;  // the escaped text the line carries
    } cases[] = {
        {{"list"}, shownBoard},
        {{"show", "board", "4"}, shownBoard},
        {{"show", "device", "3"}, shownDevice},
        {{"check"}, shownDevice},
        {{"set", "board", "4", "PAD=3", "--dry-run"}, shownBoard},
        {{"set", "board", "4", "BoardType=" + kHostileName}, shownBoard},
        {{"apply", badDocument}, "\\x1B]2;pwned\\x07"},
        {{"template", "get", "LAB", templateFile}, shownBoard},
        {{"get", "device", kHostileDevice, "PAD"}, shownDevice},
    };
    for (const Case& c : cases) {
        ToolRun r = tool(c.arguments);
        EXPECT_EQ(terminalControls(r.output), "") << testing::PrintToString(c.arguments) << "\n" << r.output;
        EXPECT_TRUE(contains(r.output, c.shows)) << testing::PrintToString(c.arguments) << "\n" << r.output;
    }

    // JSON keeps the name exact, with the controls as JSON escapes.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--json", "show", "board", "4"}, {"export"}, {"--json", "list"}}) {
        ToolRun r = tool(arguments);
        EXPECT_EQ(terminalControls(r.output), "") << testing::PrintToString(arguments) << "\n" << r.output;
        EXPECT_TRUE(contains(r.output, "\"\\u001b]2;pwned\\u0007\\u001b[2J\xEF\xBF\xBD" "1m\""))
            << testing::PrintToString(arguments) << "\n" << r.output;
    }

    // watch's change line names the old value.
    std::string out = scratch.file("watch.txt");
    auto watcher = startTool({"watch", "--count", "1"}, out);
    ASSERT_TRUE(waitForLine(out, "watching for board changes"));
    ASSERT_EQ(tool({"set", "board", "4", "BoardName=PLAIN"}).exitCode, 0);
    EXPECT_EQ(watcher->wait(), 0);
    std::string watched = textOf(out);
    EXPECT_EQ(terminalControls(watched), "") << watched;
    EXPECT_TRUE(contains(watched, "  board 4: BoardName " + shownBoard + " -> PLAIN\n")) << watched;
}

#ifndef _WIN32
// get prints the value exactly for a script, and escaped for a person at
// a terminal.
TEST_F(ToolOutputTest, GetIsExactForScriptsAndEscapedOnATerminal) {
    plantHostileNames();
    EXPECT_EQ(tool({"get", "board", "4", "BoardName"}).output, kHostileName + "\n");
    const std::string program = helperPath("qor488cfg");
    std::string screen;
    // script(1) gives the tool a terminal of its own.
    if (FILE* pipe = popen(("script -qec \"'" + program + "' get board 4 BoardName\" /dev/null").c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) screen.append(buffer, n);
        pclose(pipe);
    }
    if (screen.empty()) GTEST_SKIP() << "script(1) gave the tool no terminal";
    screen.erase(std::remove(screen.begin(), screen.end(), '\r'), screen.end());
    EXPECT_EQ(screen, "\\x1B]2;pwned\\x07\\x1B[2J\\x9B1m\n");
}
#endif

// Whatever fails, a script that asked for --json reads every line of
// stderr as a JSON object, the last one the failure.
TEST_F(ToolOutputTest, EveryFailureWithJsonIsAnObjectOnStderr) {
    ASSERT_EQ(tool({"set", "board", "0", "BoardType=0x1A"}).exitCode, 0);
    const std::string missing = scratch.file("missing.json"), notJson = scratch.file("not.json");
    writeFile(notJson, "{\"schema\": 1, \"boards\": [");
    const std::vector<std::vector<std::string>> failures = {
        {"lsit"},
        {"list", "--timeout", "x"},
        {"show", "board", "100"},
        {"show", "device", "NOSUCH"},
        {"get", "board", "0", "NOKEY"},
        {"set", "board", "0", "PAD=31"},
        {"set", "device", "3", "DeviceName=TOO-LONG-NAME"},
        {"remove", "board", "x"},
        {"restore", "board", "5"},
        {"new", "stray"},
        {"template", "get", "LAB", missing},
        {"template", "set", "LAB", scratch.path(), "PAD=1"},
        {"apply", missing},
        {"apply", notJson},
        {"export", "--nope"},
        {"check", missing},
        {"init", "--group", "no-such-group-qor"},
        {"version", "--check", "x", "y"},
        {"watch", "--count", "0"},
        {"path", "stray"},
        {"help", "frobnicate"},
    };
    for (const std::vector<std::string>& failure : failures) {
        std::vector<std::string> arguments = failure;
        arguments.insert(arguments.begin(), "--json");
        SplitRun r = toolSplit(arguments);
        EXPECT_NE(r.exitCode, 0) << testing::PrintToString(arguments);
        std::vector<Json> objects;
        for (size_t at = 0; at < r.err.size();) {
            size_t end = r.err.find('\n', at);
            if (end == std::string::npos) end = r.err.size();
            Json line = Json::parse(r.err.substr(at, end - at), nullptr, false);
            EXPECT_TRUE(line.is_object()) << testing::PrintToString(arguments) << "\n" << r.err;
            objects.push_back(line);
            at = end + 1;
        }
        ASSERT_FALSE(objects.empty()) << testing::PrintToString(arguments);
        EXPECT_EQ(objects.back().value("exit", -1), r.exitCode) << testing::PrintToString(arguments) << "\n" << r.err;
        EXPECT_TRUE(objects.back().contains("message")) << testing::PrintToString(arguments) << "\n" << r.err;
    }
}

// What is no failure but worth saying is a notes object with --json, and
// the same words without.
TEST_F(ToolOutputTest, NotesOnStderrAreJsonWithJson) {
    ASSERT_EQ(tool({"set", "board", "0", "BoardType=0x1A", "PAD=2"}).exitCode, 0);
    struct Case {
        std::vector<std::string> arguments;
        std::string note;
    } cases[] = {
        {{"set", "board", "0", "PAD=2"}, "gpib.ini already holds this; nothing was written"},
        {{"set", "board", "0", "PAD=3", "--dry-run"}, "dry run: nothing was written"},
    };
    for (const Case& c : cases) {
        SplitRun plain = toolSplit(c.arguments);
        EXPECT_EQ(plain.exitCode, 0) << plain.err;
        EXPECT_TRUE(contains(plain.err, c.note + "\n")) << plain.err;
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), "--json");
        SplitRun json = toolSplit(arguments);
        EXPECT_EQ(json.exitCode, 0) << json.err;
        Json notes = Json::parse(json.err, nullptr, false);
        ASSERT_TRUE(notes.is_object()) << json.err;
        EXPECT_EQ(notes.value("schema", 0), 1);
        ASSERT_TRUE(notes.contains("notes")) << json.err;
        EXPECT_TRUE(std::find(notes["notes"].begin(), notes["notes"].end(), c.note) != notes["notes"].end())
            << json.err;
    }
}

}  // namespace
