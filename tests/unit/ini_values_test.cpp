/*
 * Checks how values and names behave inside a document: escaping, name matching, lookup, put,
 * removal and the size of the result buffer. A test starts from an empty document or from parsed
 * text, changes it through put, set or remove calls, then compares what a lookup, a dump or the
 * written text gives with literal strings. Setting a value keeps the bytes as passed, whereas
 * putting one escapes it and marks it double-quoted, so raw stored forms are planted with the
 * former. Documents are local to their test, so no state carries over.
 */
#include "helpers/ini_fixture.h"
#include "ini/ini_internal.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

std::string get(IniDocument* doc, const char* section, const char* key) {
    // Starts as a non-null junk pointer, so the null check below passes only if a failed lookup
    // really clears the output. Failures come back as text such as "<0>", which lets callers
    // compare hits and misses alike.
    const char* out = reinterpret_cast<const char*>(1);
    int32_t result = iniGetString(doc, section, key, &out);
    if (result != 1) {
        EXPECT_EQ(out, nullptr);
        return "<" + std::to_string(result) + ">";
    }
    // The conversion to std::string copies the text, so the result outlives later changes to the
    // document's buffer.
    return out;
}

struct UnescapeCase {
    const char* stored;
    std::string text;
};

TEST(IniValues, UnescapesEveryStoredValue) {
    // A backslash before an unknown letter is dropped, as is one at the very end. \x needs two hex
    // digits of either case; with fewer, only the backslash goes, so \x4 reads as x4. The first
    // row shows that a raw path is decoded too: its \t turns into a tab.
    const UnescapeCase cases[] = {
        {"D:\\temp", "D:\temp"},
        {"a\\\\b", "a\\b"},
        {"a\\nb", "a\nb"},
        {"q\\\"x\"", "q\"x\""},
        {"\\x41\\x4a\\x0D", "AJ\r"},
        {"\\q", "q"},
        {"end\\", "end"},
        {"\\x4", "x4"},
        {"\\x", "x"},
        {"\\xZZ", "xZZ"},
        {"\xC8", "\xC8"},
    };
    for (const auto& c : cases) {
        IniDocumentPtr doc(iniCreate());
        ASSERT_EQ(iniSetValue(doc.get(), "S", "k", c.stored, 0), 1);
        EXPECT_EQ(get(doc.get(), "S", "k"), c.text) << c.stored;
    }
}

TEST(IniValues, PutStoresTheEscapedFormAndRoundTrips) {
    TempFolder folder;
    // The letters after \xC8 and \x01 must not be hex digits, because a C++ hex escape takes in as
    // many as follow.
    const std::string text = "a\tb\nc\rd\"e\\f\xC8g\x01h\x7F";
    IniDocumentPtr doc(iniCreate());
    ASSERT_EQ(iniPutString(doc.get(), "S", "k", text.c_str()), 1);
    IniEntry* entry = iniFindEntry(iniFindSection(doc.get(), "S"), 0, "k");
    // Tab and line feed get short escapes, other control bytes and 0x7F become \x with two
    // lowercase digits, and 0xC8 stays raw.
    EXPECT_STREQ(entry->value, "a\\tb\\nc\\x0dd\\\"e\\\\f\xC8g\\x01h\\x7f");
    EXPECT_EQ(entry->quote, '"');
    EXPECT_EQ(get(doc.get(), "S", "k"), text);

    std::string path = folder.file("round.ini");
    ASSERT_EQ(iniSaveFile(doc.get(), path.c_str()), 0);
    IniDocumentPtr reloaded(iniCreate());
    ASSERT_EQ(loadText(reloaded.get(), readFile(path)), 0);
    EXPECT_EQ(get(reloaded.get(), "S", "k"), text);
}

TEST(IniValues, PutTrimsSpacesAndStoresEmptyTextQuoted) {
    IniDocumentPtr doc(iniCreate());
    ASSERT_EQ(iniPutString(doc.get(), "S", "k", "  abc  "), 1);
    EXPECT_EQ(get(doc.get(), "S", "k"), "abc");
    // A null text is stored as an empty value, not refused and not treated as a removal.
    ASSERT_EQ(iniPutString(doc.get(), "S", "empty", nullptr), 1);
    EXPECT_EQ(writeText(doc.get()), "[S]\r\nk = \"abc\"\r\nempty = \"\"\r\n");
    auto reloaded = parse(writeText(doc.get()));
    EXPECT_EQ(dump(reloaded.get()), "[S]k=\"abc\";empty=\"\";");
}

// The ordering of names, and the equality lookups use, which must agree
// with it (case-insensitive mode) or with the exact bytes.
TEST(IniValues, NameComparisonOrdersAndLookupsAgree) {
    struct Case {
        const char* a;
        const char* b;
        int order;  // sign of iniCompareNames(a, b)
    };
    // Letters compare as upper case, so "_" (0x5F) sorts after "a" (taken as 0x41), while bytes
    // beyond ASCII are not folded. Outer spaces, tabs and line ends are ignored, but a vertical
    // tab counts. Inner blanks count as well: in "my key" against "my  key", 'k' meets a space and
    // is greater. Null sorts before "a" and equals null.
    const Case cases[] = {
        {"GPIB0", "GPIB0", 0},      {"gpib0", "GPIB0", 0},      {" \tPAD", "PAD\r\n ", 0},
        {"PAD", "PA", 1},           {"PA", "PAD", -1},          {"PAD ", "PAD\v", 1},
        {"my key", "my  key", 1},   {"my  key", "my key", -1},  {"a", "B", -1},
        {"[", "{", -1},             {"_", "a", 1},             {"\xE9", "\xC9", 1},
        {"x\xE9", "X\xE9", 0},      {"", "", 0},                {"", "  ", 0},
        {"", "a", -1},              {nullptr, "a", -1},         {"a", nullptr, 1},
        {nullptr, nullptr, 0},      {"A B ", "a b", 0},         {"AB C", "AB  C", 1},
    };
    auto sign = [](int value) { return (value > 0) - (value < 0); };
    for (const Case& c : cases) {
        std::string what = std::string(c.a ? c.a : "(none)") + " | " + (c.b ? c.b : "(none)");
        EXPECT_EQ(sign(iniCompareNames(c.a, c.b)), c.order) << what;
        // Swapping the operands must flip the sign, which a one-sided treatment of blanks or null
        // would break.
        EXPECT_EQ(sign(iniCompareNames(c.b, c.a)), -c.order) << what;
        EXPECT_EQ(iniNamesEqual(c.a, c.b, 0), c.order == 0) << what;
        // In exact mode blanks and case count, and null equals only null.
        bool exact = c.a && c.b ? std::strcmp(c.a, c.b) == 0 : c.a == c.b;
        EXPECT_EQ(iniNamesEqual(c.a, c.b, 1), exact) << what;
    }
}

TEST(IniValues, LookupsIgnoreBlanksAroundNamesButNotInside) {
    // Parsed names and looked-up names are hashed by different routines;
    // a lookup must find what the parser stored whatever the blanks.
    auto doc = parse("[ Board  One ]\n  my\tkey  =v\nx=1\n");
    EXPECT_EQ(get(doc.get(), "board  one", "MY\tKEY"), "v");
    EXPECT_EQ(get(doc.get(), "\t Board  One\t", "  my\tkey \t"), "v");
    EXPECT_EQ(get(doc.get(), "Board One", "my\tkey"), "<0>");
    EXPECT_EQ(get(doc.get(), "Board  One", "my key"), "<0>");
}

// A hint only saves the search: the result is always the first match.
TEST(IniValues, LookupFromAHintFindsTheFirstMatch) {
    // "Name" twice: joined parts, then the plain key, in a document that
    // keeps names unique otherwise.
    auto doc = parse("[S]\nName Line0001=a\nPAD=1\nName=b\nTMO=2\n");
    IniSection* section = iniFindSection(doc.get(), "S");
    ASSERT_NE(section, nullptr);
    // Pins the entry positions 0 to 3 that the hints and expected results below refer to.
    ASSERT_EQ(dump(doc.get()), "[S]Name=a;PAD=1;Name=b;TMO=2;");
    struct Case {
        const char* key;
        size_t hint;
        int32_t caseSensitive;
        size_t expected;
    };
    // Hint 2 points straight at the second "Name", yet the answer is 0. A hint past the end, such
    // as 99, is harmless, and SIZE_MAX means not found.
    const Case cases[] = {
        {"PAD", 1, 0, 1},        {"pad", 1, 0, 1},         {"pad", 1, 1, SIZE_MAX}, {"Name", 2, 0, 0},
        {"NAME", 2, 0, 0},       {"Name", 2, 1, 0},        {"TMO", 0, 0, 3},        {"TMO", 99, 0, 3},
        {" TMO ", 3, 0, 3},      {"missing", 1, 0, SIZE_MAX}, {nullptr, 0, 0, SIZE_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(iniFindEntryFrom(section, c.caseSensitive, c.key, c.hint), c.expected)
            << (c.key ? c.key : "(none)") << " from " << c.hint;
    }
    EXPECT_EQ(iniFindEntryFrom(nullptr, 0, "PAD", 0), SIZE_MAX);
}

TEST(IniValues, CopyOfAValueIsCutAfterDecoding) {
    auto doc = parse("[S]\nk=ab\\x41cdef\n");
    const IniEntry* entry = iniFindEntry(iniFindSection(doc.get(), "S"), 0, "k");
    // Room for the seven decoded bytes and the terminator, which the limit does not count. Limit 3
    // gives "abA"; cutting the stored form first would have split the \x41 escape.
    char out[8];
    for (size_t limit : {0, 2, 3, 7}) {
        ASSERT_EQ(iniCopyEntryText(entry, out, limit), 1);
        EXPECT_EQ(std::string(out), std::string("abAcdef").substr(0, limit)) << limit;
    }
    EXPECT_EQ(iniCopyEntryText(nullptr, out, 7), 0);
}

TEST(IniValues, MissingSectionOrKeyGivesZero) {
    auto doc = parse("[S]\nk=v\n");
    EXPECT_EQ(get(doc.get(), "T", "k"), "<0>");
    EXPECT_EQ(get(doc.get(), "S", "x"), "<0>");
    EXPECT_EQ(iniRemoveEntry(doc.get(), "S", "x"), 0);
    EXPECT_EQ(iniRemoveEntry(doc.get(), "T", "k"), 0);
}

TEST(IniValues, EmptyNamesAreRefused) {
    auto doc = parse("[S]\nk=v\n");
    EXPECT_EQ(iniPutString(doc.get(), "", "k", "x"), -6);
    EXPECT_EQ(iniPutString(doc.get(), "S", "", "x"), -6);
    EXPECT_EQ(iniPutString(doc.get(), nullptr, "k", "x"), -6);
    // A refused put must leave the document as it was, with no half-made section.
    EXPECT_EQ(dump(doc.get()), "[S]k=v;");
}

TEST(IniValues, PutReplacesInPlaceMatchingAnyCase) {
    auto doc = parse("[GPIB0]\nPAD=1\nTMO=10sec\n");
    ASSERT_EQ(iniPutString(doc.get(), " gpib0 ", "  pad ", "7"), 1);
    EXPECT_EQ(dump(doc.get()), "[GPIB0]PAD=\"7\";TMO=10sec;");
    // Lines count from 1, and a replaced entry keeps the line it was parsed from, as well as its
    // spelling "PAD".
    EXPECT_EQ(doc->sections[0]->entries[0].originLine, 2);
}

TEST(IniValues, WithoutUniqueNamesPutAppendsAndGetReturnsTheFirst) {
    auto doc = parse("[S]\nk=first\n");
    // Cleared after parsing, so it is the put that sees the setting and appends instead of
    // replacing.
    doc->uniqueNames = 0;
    ASSERT_EQ(iniPutString(doc.get(), "S", "k", "second"), 1);
    EXPECT_EQ(dump(doc.get()), "[S]k=first;k=\"second\";");
    EXPECT_EQ(get(doc.get(), "S", "k"), "first");
}

TEST(IniValues, PutIntoNewSectionAppendsIt) {
    auto doc = parse("[A]\nx=1\n");
    ASSERT_EQ(iniPutString(doc.get(), " New ", "k", "v"), 1);
    EXPECT_EQ(dump(doc.get()), "[A]x=1;[New]k=\"v\";");
    // -1 marks a section that came from no parsed line.
    EXPECT_EQ(doc->sections[1]->originLine, -1);
    EXPECT_EQ(doc->cachedSection, doc->sections[1]);
}

TEST(IniValues, RemovingTheLastEntryKeepsTheSection) {
    auto doc = parse("[A]\nx=1\n[B]\ny=2\n");
    ASSERT_EQ(iniRemoveEntry(doc.get(), "a", "X"), 1);
    EXPECT_EQ(writeText(doc.get()), "[A]\r\n\r\n[B]\r\ny = 2\r\n");
}

TEST(IniValues, RemoveKeepsLookupsOfLargeSectionsRight) {
    std::string text = "[S]\n";
    for (int i = 0; i < 50; ++i) text += "k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    auto doc = parse(text);
    // Looking up before the removal matters: anything the search remembers about positions must
    // then survive k30 moving from 30 to 29.
    EXPECT_EQ(get(doc.get(), "S", "k30"), "30");
    ASSERT_EQ(iniRemoveEntry(doc.get(), "S", "k10"), 1);
    EXPECT_EQ(get(doc.get(), "S", "k30"), "30");
    EXPECT_EQ(get(doc.get(), "S", "k10"), "<0>");
    ASSERT_EQ(iniPutString(doc.get(), "S", "k10", "back"), 1);
    EXPECT_EQ(get(doc.get(), "S", "k10"), "back");
    // 49 entries remain after the removal, so the key put back lands last, at 49, not in its old
    // place.
    EXPECT_EQ(std::string(doc->sections[0]->entries[49].key), "k10");
}

// Parsed texts that repeat are stored once and parsed entry arrays are
// sized exactly: a put must change only its own entry, and growing a
// parsed section must keep what it held.
TEST(IniValues, PutsOnParsedSectionsTouchOnlyTheirOwnEntry) {
    auto doc = parse("[A]\nk=No\nj=No\n[B]\nk=No\n[A]\nm=No\n");
    ASSERT_EQ(iniPutString(doc.get(), "A", "k", "Yes"), 1);
    ASSERT_EQ(iniPutString(doc.get(), "B", "added", "x"), 1);
    ASSERT_EQ(iniPutString(doc.get(), "A", "added", "y"), 1);
    // The second [A] was merged into the first, so m follows j there and "added" comes after both.
    EXPECT_EQ(dump(doc.get()), "[A]k=\"Yes\";j=No;m=No;added=\"y\";[B]k=No;added=\"x\";");
    ASSERT_EQ(iniRemoveEntry(doc.get(), "A", "j"), 1);
    // m and B's k hold the same text as the removed j, so they would show damage if the removal
    // released shared storage.
    EXPECT_EQ(get(doc.get(), "A", "m"), "No");
    EXPECT_EQ(get(doc.get(), "B", "k"), "No");
}

TEST(IniValues, ResultBufferGrowsAndShrinksByTheRule) {
    IniDocumentPtr doc(iniCreate());
    EXPECT_EQ(doc->resultBufferSize, 256u);
    for (int size : {4999, 3999, 2999, 9}) {
        ASSERT_EQ(iniPutString(doc.get(), "S", ("k" + std::to_string(size)).c_str(), std::string(size, 'a').c_str()),
                  1);
    }
    const struct {
        int length;
        size_t buffer;
    } steps[] = {{4999, 5000}, {3999, 5000}, {2999, 3000}, {9, 256}};
    // The order of steps matters, as each starts from the size the last one left. 4999 bytes plus
    // terminator need 5000; 3999 would need 4000, but 1000 spare bytes are kept; 2999 would leave
    // 2000 spare, so the buffer shrinks to 3000; 9 stops at the 256 floor.
    for (const auto& step : steps) {
        EXPECT_EQ(get(doc.get(), "S", ("k" + std::to_string(step.length)).c_str()).size(),
                  static_cast<size_t>(step.length));
        EXPECT_EQ(doc->resultBufferSize, step.buffer) << step.length;
    }
}

TEST(IniValues, EscapeAndUnescapeConvertBothWays) {
    char* stored = nullptr;
    // Success is 0 here, unlike the 1 of get and put. Both calls hand back text that the caller
    // must release with iniFreeText.
    ASSERT_EQ(iniEscape("tab\there", &stored), 0);
    EXPECT_STREQ(stored, "tab\\there");
    char* text = nullptr;
    ASSERT_EQ(iniUnescape(stored, &text), 0);
    EXPECT_STREQ(text, "tab\there");
    iniFreeText(stored);
    iniFreeText(text);
}

}  // namespace
