// The tool's diff of gpib.ini and its reader of apply's documents.
#include "core/json.h"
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

TEST(JsonReader, KeepsTheMembersInTheOrderWritten) {
    Json root;
    std::string error;
    ASSERT_TRUE(readJson("{\"z\": 1, \"a\": \"x\", \"m\": [true, null]}", root, error)) << error;
    std::string order;
    for (const auto& member : root.items()) order += member.key();
    EXPECT_EQ(order, "zam");
}

// A line where the text is no JSON; a JSON path where it is, but holds
// what a reader of ours must not take.
TEST(JsonReader, RefusesBadDocumentsNamingThePlace) {
    struct Case {
        std::string text;
        const char* error;
    } cases[] = {
        {"{\"a\": 1,\n}", "line 2: "},
        {"[1,\n\n2", "line 3: "},
        {"{} {}", "line 1: "},
        {"", "line 1: "},
        {"\"\\ud800\"", "line 1: "},
        {"\"a\tb\"", "line 1: "},
        {"{\"a\": 1, \"a\": 2}", "a: member \"a\" appears twice"},
        {"{\"b\": [{}, {\"c\": {\"a\": 1, \"a\": 2}}]}", "b[1].c.a: member \"a\" appears twice"},
        {"{\"b\": [\"ok\", \"\\u0000\"]}", "b[1]: a NUL byte cannot be stored in gpib.ini"},
    };
    for (const Case& c : cases) {
        Json root;
        std::string error;
        EXPECT_FALSE(readJson(c.text, root, error)) << c.text;
        EXPECT_EQ(error.find(c.error), 0u) << c.text << ": " << error;
    }
    // Far deeper than any document: refused before the tree is built.
    std::string deepest;
    for (int i = 0; i < 64; ++i) deepest += "[0]";
    Json root;
    std::string error;
    EXPECT_FALSE(readJson(std::string(100, '['), root, error));
    EXPECT_EQ(error, deepest + ": nested too deeply");
}

}  // namespace
