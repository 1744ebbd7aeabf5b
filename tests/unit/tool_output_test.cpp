// The tool's text for people and scripts, and its "did you mean".
#include "core/output.h"
#include "cli/suggest.h"

#include <gtest/gtest.h>

namespace {

TEST(ToolJsonString, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    struct Case {
        std::string bytes;
        const char* json;
    } cases[] = {
        {"plain", "\"plain\""},
        {"quote \" and \\", "\"quote \\\" and \\\\\""},
        {"tab\tnul" + std::string(1, '\0') + "del\x7F", "\"tab\\u0009nul\\u0000del\\u007f\""},
        {"\xC3\xA9", "\"\xC3\xA9\""},                  // é
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},  // a four-byte character
        {"\xFF", "\"\\ufffd\""},
        {"\x80", "\"\\ufffd\""},                // a continuation byte alone
        {"\xC0\xAF", "\"\\ufffd\\ufffd\""},     // an overlong slash
        {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // a surrogate
        {"\xF4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},  // above U+10FFFF
        {"\xE2\x82", "\"\\ufffd\\ufffd\""},     // cut short at the end
        {"\xE2\x82x", "\"\\ufffd\\ufffdx\""},   // cut short before a letter
    };
    for (const Case& c : cases) EXPECT_EQ(jsonString(c.bytes), c.json) << testing::PrintToString(c.bytes);
}

TEST(ToolDisplayText, ControlBytesAreWrittenOutSoARowStaysOneLine) {
    EXPECT_EQ(displayText("a\nb\rc\td"), "a\\nb\\rc\\td");
    EXPECT_EQ(displayText(std::string("x\x01y\x7F", 4)), "x\\x01y\\x7F");
    EXPECT_EQ(displayText("C:\\path \xC3\xA9"), "C:\\path \xC3\xA9");
}

TEST(ToolSuggestion, TheNearestCommandWhenItIsCloseEnough) {
    const std::vector<std::string> commands = {"list", "show", "get", "set", "remove", "restore", "template", "board"};
    struct Case {
        const char* word;
        const char* suggestion;
    } cases[] = {
        {"bord", "board"},    {"BOARD", "board"},   {"lsit", "list"},  {"sett", "set"},
        {"tempalte", "template"}, {"restor", "restore"}, {"xyz", ""},  {"s", ""},
        {"frobnicate", ""},   {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(nearestName(c.word, commands), c.suggestion) << c.word;
}

}  // namespace
