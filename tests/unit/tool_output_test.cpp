// The tool's text for people and scripts, and its "did you mean".
#include "core/output.h"
#include "cli/suggest.h"

#include <gtest/gtest.h>

namespace {

// Whatever gpib.ini holds, a JSON string of it is valid JSON on one line
// and reads back as the text, bytes that are not UTF-8 as U+FFFD.
TEST(ToolJsonString, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    struct Case {
        std::string bytes;
        std::string reads;
    } cases[] = {
        {"plain", "plain"},
        {"quote \" and \\", "quote \" and \\"},
        {"tab\tnul" + std::string(1, '\0') + "del\x7F\nend", "tab\tnul" + std::string(1, '\0') + "del\x7F\nend"},
        {"\xC3\xA9", "\xC3\xA9"},                  // é
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // a four-byte character
        {"\xFF", r},
        {"\x80", r},               // a continuation byte alone
        {"\xC0\xAF", r + r},       // an overlong slash
        {"\xED\xA0\x80", r + r + r},  // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {"\xE2\x82", r},           // cut short at the end
        {"\xE2\x82x", r + "x"},    // cut short before a letter
    };
    for (const Case& c : cases) {
        std::string json = jsonString(c.bytes);
        EXPECT_EQ(Json::parse(json).get<std::string>(), c.reads) << testing::PrintToString(c.bytes);
        for (unsigned char byte : json) EXPECT_GE(byte, 0x20) << testing::PrintToString(json);
    }
}

// What a terminal obeys is written out; what it shows as a character stays.
TEST(ToolDisplayText, WhatATerminalWouldObeyIsWrittenOut) {
    struct Case {
        std::string text;
        std::string shown;
    } cases[] = {
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {std::string("x\x01y\x7F\0z", 6), "x\\x01y\\x7F\\x00z"},
        {"C:\\path \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "C:\\path \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"\x1B]2;pwned\x07\x1B[2J", "\\x1B]2;pwned\\x07\\x1B[2J"},
        {"\x9B" "2J", "\\x9B2J"},                // a one-byte CSI
        {"\xC2\x9B" "2J", "\\xC2\\x9B2J"},       // the same as UTF-8
        {"\xC2\x85|\xC2\xA0", "\\xC2\\x85|\xC2\xA0"},  // NEL is a control, NBSP is not
        {"\xFC", "\\xFC"},                      // Latin-1
        {"\xC0\xAF", "\\xC0\\xAF"},             // an overlong slash
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},    // a surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // above U+10FFFF
        {"\xE2\x82", "\\xE2\\x82"},             // cut short
    };
    for (const Case& c : cases) {
        EXPECT_EQ(displayText(c.text), c.shown) << testing::PrintToString(c.text);
        EXPECT_EQ(displayText(c.shown), c.shown) << "shown twice: " << testing::PrintToString(c.text);
    }
}

// DEL and the C1 controls are valid in JSON, but a terminal obeys them:
// they are JSON escapes, which read back as the same characters.
TEST(ToolJsonString, ControlsATerminalObeysAreEscapes) {
    const std::string text = "a\x7F" "b\xC2\x9B" "c\xC2\x85\xC2\xA0";
    const std::string json = jsonString(text);
    EXPECT_EQ(json, "\"a\\u007fb\\u009bc\\u0085\xC2\xA0\"");
    EXPECT_EQ(Json::parse(json).get<std::string>(), text);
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
