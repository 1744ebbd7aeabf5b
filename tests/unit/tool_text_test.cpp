// The tool's diff of gpib.ini and its reader of apply's documents.
#include "core/json_reader.h"
#include "core/unified_diff.h"

#include <gtest/gtest.h>

namespace {

std::string numbers(int from, int to) {
    std::string text;
    for (int n = from; n <= to; ++n) text += std::to_string(n) + "\n";
    return text;
}

// What diff -u prints after its two name lines.
std::string hunks(const std::string& before, const std::string& after) {
    std::string diff = unifiedDiff(before, after, "a", "b");
    EXPECT_EQ(diff.rfind("--- a\n+++ b\n", 0), 0u) << diff;
    return diff.substr(diff.find('\n', 6) + 1);
}

TEST(UnifiedDiff, HunksAsDiffUPrintsThem) {
    EXPECT_EQ(hunks(numbers(1, 20), numbers(1, 9) + "X\n" + numbers(11, 20)),
              "@@ -7,7 +7,7 @@\n 7\n 8\n 9\n-10\n+X\n 11\n 12\n 13\n");
    // Six unchanged lines between two changes keep one hunk; seven split it.
    std::string joined = hunks(numbers(1, 20), numbers(1, 4) + "X\n" + numbers(6, 11) + "Y\n" + numbers(13, 20));
    EXPECT_EQ(joined.rfind("@@ -2,14 +2,14 @@\n", 0), 0u) << joined;
    std::string split = hunks(numbers(1, 20), numbers(1, 4) + "X\n" + numbers(6, 12) + "Y\n" + numbers(14, 20));
    EXPECT_EQ(split.rfind("@@ -2,7 +2,7 @@\n", 0), 0u) << split;
    EXPECT_NE(split.find("@@ -10,7 +10,7 @@\n"), std::string::npos) << split;
    // Empty sides name the line before them.
    EXPECT_EQ(hunks("", "x\n"), "@@ -0,0 +1 @@\n+x\n");
    EXPECT_EQ(hunks("a\nb\n", ""), "@@ -1,2 +0,0 @@\n-a\n-b\n");
}

TEST(UnifiedDiff, SameLinesGiveNoDiffWhateverTheLineEnds) {
    EXPECT_EQ(unifiedDiff("x\r\ny\r\n", "x\ny\n", "a", "b"), "");
    EXPECT_EQ(unifiedDiff("", "", "a", "b"), "");
}

TEST(JsonReader, ReadsValuesAndDecodesStrings) {
    JsonValue root;
    std::string error;
    ASSERT_TRUE(readJson("{\"n\": -12, \"s\": \"a\\u00e9\\ud83d\\ude00\\n\", \"l\": [true, null, 1.5e3], \"o\": {}}",
                         root, error))
        << error;
    EXPECT_EQ(root.member("n")->text, "-12");
    EXPECT_EQ(root.member("s")->text, "a\xc3\xa9\xf0\x9f\x98\x80\n");
    const JsonValue& list = *root.member("l");
    ASSERT_EQ(list.items.size(), 3u);
    EXPECT_TRUE(list.items[0].boolean);
    EXPECT_EQ(list.items[1].kind, JsonValue::Kind::Null);
    EXPECT_EQ(list.items[2].text, "1.5e3");
    EXPECT_EQ(root.member("o")->kind, JsonValue::Kind::Object);
    EXPECT_EQ(root.member("missing"), nullptr);
}

TEST(JsonReader, RefusesBadTextNamingTheLine) {
    struct Case {
        std::string text;
        const char* error;
    } cases[] = {
        {"{\"a\": 1,\n}", "line 2: a member name in double quotes expected"},
        {"{\"a\": 1, \"a\": 2}", "line 1: member \"a\" appears twice"},
        {"[1,\n\n2", "line 3: ',' or ']' expected"},
        {"\"\\ud800\"", "a lone surrogate in a string"},
        {"\"a\tb\"", "a control byte inside a string"},
        {"\"\\u0000\"", "a NUL byte cannot be stored in gpib.ini"},
        {"01", "text after the end of the document"},
        {"1.", "digits expected after the decimal point"},
        {"{} {}", "text after the end of the document"},
        {"", "the document ends early"},
        {std::string(100, '['), "nested too deeply"},
    };
    for (const Case& c : cases) {
        JsonValue root;
        std::string error;
        EXPECT_FALSE(readJson(c.text, root, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
    }
}

}  // namespace
