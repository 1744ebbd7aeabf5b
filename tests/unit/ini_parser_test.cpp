/*
 * Loads INI texts and checks the document that comes out. In the table tests parse builds the
 * document, dump flattens it to one string such as "[A]a=1;b=2;", and that string is compared with
 * the expected one. The single tests below add what such a string does not show: origin lines,
 * result codes, lookups and very long input, and one drives the line reader directly. Tests share
 * no documents, so a new rule usually needs just a new table row.
 */
#include "helpers/ini_fixture.h"
#include "ini/ini_lines.h"
#include "ini/ini_memory.h"

#include <cstdio>

#include <gtest/gtest.h>

namespace {

// The text is a std::string and not a C string because a case may contain NUL bytes. The name
// becomes part of the test's name, so it must be unique within its suite and made of letters,
// digits or underscores.
struct ParseCase {
    const char* name;
    std::string text;
    std::string expected;
};

// GoogleTest finds this overload by argument lookup and prints the short name instead of the raw
// bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, GivesTheExpectedDocument) {
    auto doc = parse(GetParam().text);
    EXPECT_EQ(dump(doc.get()), GetParam().expected);
}

const std::string kTwoSections = "[A]a=1;b=2;[B]c=3;";

// LF CR counts as one line end just as CR LF does. The NUL case passes its length, 19, because a
// plain literal would stop at the first zero byte.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseTable,
    ::testing::Values(
        ParseCase{"CrLf", "[A]\r\na=1\r\nb=2\r\n[B]\r\nc=3\r\n", kTwoSections},
        ParseCase{"LfOnly", "[A]\na=1\nb=2\n[B]\nc=3\n", kTwoSections},
        ParseCase{"CrOnly", "[A]\ra=1\rb=2\r[B]\rc=3\r", kTwoSections},
        ParseCase{"LfCr", "[A]\n\ra=1\n\rb=2\n\r[B]\n\rc=3\n\r", kTwoSections},
        ParseCase{"NulEndsLines", std::string("[A]\0a=1\0b=2\0[B]\0c=3", 19), kTwoSections},
        ParseCase{"NoFinalLineEnd", "[A]\na=1\nb=2\n[B]\nc=3", kTwoSections},
        ParseCase{"Utf8SignatureSkipped", "\xEF\xBB\xBF[A]\na=1\nb=2\n[B]\nc=3\n", kTwoSections},
        ParseCase{"OnlySignature", "\xEF\xBB\xBF", ""},
        ParseCase{"EmptyFile", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A header with a blank name or no closing bracket is dropped and the open section goes on, which
// is why k lands in [S]. Blanks are trimmed before quotes are stripped, so those inside quotes
// survive. A hash starts no comment: "# note" is dropped for want of an equals sign, while "#k=v"
// is a key. Repeats match without regard to case and keep the first spelling and place, so PAD=1,
// x=0, pad=2 gives PAD=2;x=0.
INSTANTIATE_TEST_SUITE_P(
    Classification, ParseTable,
    ::testing::Values(
        ParseCase{"SpacedHeader", "[  GPIB0  ]\nk=v\n", "[GPIB0]k=v;"},
        ParseCase{"TextAfterHeaderIgnored", "[GPIB0] trailing\nk=v\n", "[GPIB0]k=v;"},
        ParseCase{"BadHeadersSkipped", "[S]\n[]\n[   ]\n[open\nk=v\n", "[S]k=v;"},
        ParseCase{"SpacesAroundKeyAndValue", "[S]\n  PAD  =  5  \n", "[S]PAD=5;"},
        ParseCase{"FurtherEqualsBelongToValue", "[S]\nx=1=2\n", "[S]x=1=2;"},
        ParseCase{"LeadingEqualsSkipped", "[S]\n=x\nnoseparator\n", "[S]"},
        ParseCase{"EmptyValueSkipped", "[S]\nk=\nk2=   \n", "[S]"},
        ParseCase{"QuotedEmptyValueKept", "[S]\nk=\"\"\n", "[S]k=\"\";"},
        ParseCase{"TrimBeforeQuotesStripped", "[S]\nk=  \"  x  \"  \n", "[S]k=\"  x  \";"},
        ParseCase{"LoneQuoteNotStripped", "[S]\nk=\"\n", "[S]k=\";"},
        ParseCase{"SingleQuotesKeptByDefault", "[S]\nk='v'\n", "[S]k='v';"},
        ParseCase{"SemicolonComment", "[S]\n  ;k=v\nk2=a;b\n", "[S]k2=a;b;"},
        ParseCase{"HashWithoutEqualsSkipped", "[S]\n# note\n#k=v\n", "[S]#k=v;"},
        ParseCase{"KeysBeforeFirstHeaderDropped", "a=1\n[S]\nb=2\n", "[S]b=2;"},
        ParseCase{"ColonIsNoSeparator", "[S]\na:1\nb:=2\n", "[S]b:=2;"},
        ParseCase{"RepeatedHeaderContinues", "[GPIB0]\na=1\n[X]\n[gpib0]\nb=2\n", "[GPIB0]a=1;b=2;[X]"},
        ParseCase{"RepeatedKeyReplacesInPlace", "[S]\nPAD=1\nx=0\npad=2\n", "[S]PAD=2;x=0;"}),
    [](const auto& info) { return std::string(info.param.name); });

// A run starts at a key ending in part number 1 and takes in the parts that directly follow. Their
// stems and numbers need not fit: X part 1 and Y part 7 join as X=ab. Another part 1 or any other
// key ends the run. A part number that overflows makes the line an ordinary key.
INSTANTIATE_TEST_SUITE_P(
    SplitValues, ParseTable,
    ::testing::Values(
        ParseCase{"TwoPartsJoin", "[S]\nName Line0001=\"ab\"\nName Line0002=\"cd\"\n", "[S]Name=\"abcd\";"},
        ParseCase{"LonePartOneCollapses", "[S]\nX Line0001=v\n", "[S]X=v;"},
        ParseCase{"LonePartTwoLeftAlone", "[S]\nX Line0002=v\n", "[S]X Line0002=v;"},
        ParseCase{"LaterStemsIgnored", "[S]\nX Line0001=a\nY Line0007=b\n", "[S]X=ab;"},
        ParseCase{"RunEndsAtNonPart", "[S]\nX Line0001=a\nz=1\nX Line0002=b\n", "[S]X=a;z=1;X Line0002=b;"},
        ParseCase{"NewRunAtPartOne", "[S]\nA Line0001=a\nB Line0001=b\nB Line0002=c\n", "[S]A=a;B=bc;"},
        ParseCase{"OverflowIsNoPart", "[S]\nX Line0001=a\nX Line99999999999=b\n",
                  "[S]X=a;X Line99999999999=b;"},
        ParseCase{"DigitsRequired", "[S]\nX Line=a\nX Line1x=b\n", "[S]X Line=a;X Line1x=b;"}),
    [](const auto& info) { return std::string(info.param.name); });

// The marks are built with explicit lengths because two of them contain zero bytes. The refusal
// must come before the old content is dropped.
TEST(IniParser, RefusesUtf16AndUtf32AndLeavesTheDocument) {
    for (const std::string& mark : {std::string("\xFF\xFE", 2), std::string("\xFE\xFF", 2),
                                   std::string("\x00\x00\xFE\xFF", 4), std::string("\xFF\xFE\x00\x00", 4)}) {
        auto doc = parse("[Kept]\nk=v\n");
        EXPECT_EQ(loadText(doc.get(), mark + "[A]\r\n"), -3);
        EXPECT_EQ(dump(doc.get()), "[Kept]k=v;");
    }
}

TEST(IniParser, LoadingReplacesEarlierContent) {
    auto doc = parse("[Old]\nk=v\n");
    ASSERT_EQ(loadText(doc.get(), "[New]\nk=w\n"), 0);
    EXPECT_EQ(dump(doc.get()), "[New]k=w;");
}

TEST(IniParser, CountsLinesForOrigin) {
    auto doc = parse("\r\n[A]\r\n\r\nk=1\r\n[B]\r\nk=2\r\n[a]\r\nk=3\r\n");
    ASSERT_EQ(doc->sectionCount, 2u);
    EXPECT_EQ(doc->sections[0]->originLine, 7);  // re-opened by [a]
    EXPECT_EQ(doc->sections[0]->entries[0].originLine, 8);
    EXPECT_EQ(doc->sections[1]->originLine, 5);
    EXPECT_EQ(doc->sections[1]->entries[0].originLine, 6);
}

TEST(IniParser, ALineEndAtTheStartIsAnEmptyFirstLine) {
    for (const char* text : {"\n[A]\nk=1\n", "\r[A]\rk=1\r", "\r\n[A]\r\nk=1\r\n"}) {
        auto doc = parse(text);
        ASSERT_EQ(doc->sectionCount, 1u);
        EXPECT_EQ(doc->sections[0]->originLine, 2) << text;
        EXPECT_EQ(doc->sections[0]->entries[0].originLine, 3) << text;
    }
}

TEST(IniParser, CrLfCrLfGivesOneEmptyLine) {
    // "a" on line 1, the empty line 2, "[S]" on line 3.
    auto doc = parse("x\r\n\r\n[S]\r\n");
    ASSERT_EQ(doc->sectionCount, 1u);
    EXPECT_EQ(doc->sections[0]->originLine, 3);
}

TEST(IniParser, ReadsLinesOfAnyLengthWhole) {
    std::string big(100000, 'v');
    for (const std::string& end : {std::string("\n"), std::string()}) {
        auto doc = parse("[S]\nk=" + big + end);
        ASSERT_EQ(doc->sectionCount, 1u);
        EXPECT_EQ(std::string(doc->sections[0]->entries[0].value), big);
    }
    std::string last = "k=" + std::string(253, 'w');  // 255 bytes, no line end
    auto doc = parse("[S]\n" + last);
    EXPECT_EQ(std::string(doc->sections[0]->entries[0].value), std::string(253, 'w'));
}

TEST(IniLineReader, SetUpWithoutABufferReadsLinesAcrossChunks) {
    // Lines that straddle the reader's chunks need its own buffer.
    std::string line(3000, 'x');
    // The second copy has no line end, so the reader must also return a last line that is closed
    // by the end of the stream.
    std::string text = line + "\r\n" + line;
    FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    std::fwrite(text.data(), 1, text.size(), stream);
    std::rewind(stream);
    IniLineReader reader;
    reader.stream = stream;
    char* read;
    size_t length;
    for (int n = 0; n < 2; ++n) {
        ASSERT_EQ(iniReadLine(reader, &read, &length), 1);
        EXPECT_EQ(std::string(read, length), line);
    }
    EXPECT_EQ(iniReadLine(reader, &read, &length), 0);
    // The reader made this buffer during the calls above, and the test has to release it through
    // the library's own function.
    iniFreeBytes(reader.buffer);
    std::fclose(stream);
}

TEST(IniParser, AJoinedKeyIsTrimmedLikeEveryOtherKey) {
    // Two stems that differ only in trailing blanks name one key.
    auto doc = parse("[S]\nng   Line1=first\nng\f Line1=second\n");
    ASSERT_EQ(doc->sections[0]->entryCount, 2u);
    EXPECT_STREQ(doc->sections[0]->entries[0].key, "ng");
    const char* value = nullptr;
    ASSERT_EQ(iniGetString(doc.get(), "S", "ng", &value), 1);
    EXPECT_STREQ(value, "first");
    // Plain repeated keys take the last value when loaded, so writing both entries out and reading
    // them back could turn "first" into "second". The round trip must keep the answer.
    auto again = parse(writeText(doc.get()));
    ASSERT_EQ(iniGetString(again.get(), "S", "ng", &value), 1);
    EXPECT_STREQ(value, "first");
}

// The flag has to be cleared before the load, since repeats are merged while lines are read.
TEST(IniParser, WithoutUniqueNamesRepeatsStaySeparate) {
    IniDocumentPtr doc(iniCreate());
    doc->uniqueNames = 0;
    ASSERT_EQ(loadText(doc.get(), "[S]\nk=1\nk=2\n[s]\nk=3\n"), 0);
    EXPECT_EQ(dump(doc.get()), "[S]k=1;k=2;[s]k=3;");
}

// With lenient syntax a colon separates as well, so "b:=2" gives key b and not "b:", and keys
// before the first header go into a section without a name, dumped as (null).
TEST(IniParser, LenientSyntaxOptions) {
    auto doc = parse("a:1\n[S]\nb:=2\nc=3\n", IniStripDoubleQuotes | IniLenientSyntax);
    EXPECT_EQ(dump(doc.get()), "[(null)]a=1;[S]b=2;c=3;");
    auto quoted = parse("[S]\nk='v'\ne=\n", IniStripSingleQuotes | IniAllowEmptyValues);
    EXPECT_EQ(dump(quoted.get()), "[S]k='v';e=;");
}

// Section S5 starts with one key. The re-opened [s5] replaces it and adds 40 more, hence 41
// entries, while the lower-case keys in S1999 keep their value a.
TEST(IniParser, ManySectionsAndKeysKeepFirstMatchSemantics) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "[S" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
    for (int i = 0; i < 40; ++i) text += "key" + std::to_string(i) + "=a\n";
    text += "[s5]\n K = again \n";
    for (int i = 0; i < 40; ++i) text += "KEY" + std::to_string(i) + "=b\n";
    auto doc = parse(text);
    ASSERT_EQ(doc->sectionCount, 2000u);
    const IniSection* s5 = iniFindSection(doc.get(), "  s5 ");
    ASSERT_NE(s5, nullptr);
    EXPECT_EQ(std::string(s5->name), "S5");
    // " K " replaced "k" in place; KEY0..KEY39 were appended after it.
    ASSERT_EQ(s5->entryCount, 41u);
    EXPECT_EQ(std::string(s5->entries[0].key), "k");
    EXPECT_EQ(std::string(s5->entries[0].value), "again");
    EXPECT_EQ(std::string(s5->entries[40].value), "b");
    const IniSection* last = doc->sections[1999];
    ASSERT_EQ(last->entryCount, 41u);
    EXPECT_EQ(std::string(last->entries[40].value), "a");
    EXPECT_EQ(iniFindEntry(const_cast<IniSection*>(last), 0, " KEY39 "), &last->entries[40]);
}

// The fixed seed makes a failure repeatable. Bits from 16 up are used because the low bits of such
// a generator repeat after short periods. The header in front gives the noise a section to land
// in.
TEST(IniParser, ArbitraryBytesNeverFail) {
    std::string noise;
    unsigned state = 12345;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1103515245 + 12345;
        noise += static_cast<char>(state >> 16);
    }
    IniDocumentPtr doc(iniCreate());
    int32_t result = loadText(doc.get(), "[S]\n" + noise);
    EXPECT_TRUE(result == 0 || result == -3);
}

}  // namespace
