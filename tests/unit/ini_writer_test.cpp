#include "helpers/ini_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace {

// What the document's readers see: the entries a lookup of their key finds
// (a repeated key behind the first is never found).
std::string readersView(IniDocument* doc) {
    std::string out;
    for (size_t s = 0; s < doc->sectionCount; ++s) {
        IniSection* section = doc->sections[s];
        out += "[" + std::string(section->name) + "]\n";
        for (size_t e = 0; e < section->entryCount; ++e) {
            const IniEntry& entry = section->entries[e];
            if (doc->uniqueNames && iniFindEntry(section, doc->caseSensitive, entry.key) != &entry) continue;
            out += std::string(entry.key) + "=" + entry.value + " q" + std::to_string(entry.quote) + "\n";
        }
    }
    return out;
}

// A document loaded from `text` with the given settings (null on failure).
IniDocumentPtr load(const std::string& text, uint32_t parseOptions, int32_t caseSensitive, int32_t lineWidth,
                    int32_t splitChar) {
    IniDocumentPtr doc(iniCreate());
    doc->parseOptions = parseOptions;
    doc->caseSensitive = caseSensitive;
    doc->lineWidth = lineWidth;
    doc->splitChar = splitChar;
    if (loadText(doc.get(), text) != 0) return nullptr;
    return doc;
}

TEST(IniWriter, NormalisesALoadedFile) {
    auto doc = parse("; comment\n[A]\nx=1\n\n\n[B]\n y = \"two\" \nz=3\n[C]\n");
    iniPutString(doc.get(), "B", "w", "put");
    EXPECT_EQ(writeText(doc.get()), "[A]\r\nx = 1\r\n\r\n[B]\r\ny = \"two\"\r\nz = 3\r\nw = \"put\"\r\n\r\n[C]\r\n");
}

TEST(IniWriter, EmptyDocumentIsAnEmptyFile) {
    IniDocumentPtr doc(iniCreate());
    int32_t result = -1;
    EXPECT_EQ(writeText(doc.get(), &result), "");
    EXPECT_EQ(result, 0);
}

TEST(IniWriter, NullSectionHasNoHeader) {
    auto doc = parse("a=1\n[S]\nb=2\n", IniStripDoubleQuotes | IniLenientSyntax);
    EXPECT_EQ(writeText(doc.get()), "a = 1\r\n\r\n[S]\r\nb = 2\r\n");
}

TEST(IniWriter, ANullSectionFromAHeaderKeepsItAndItsKeys) {
    // Without its header the keys would join [GPIB0] when read again.
    auto doc = parse("[GPIB0]\nA=1\n[(null)]\nk=v\n");
    std::string text = writeText(doc.get());
    EXPECT_EQ(text, "[GPIB0]\r\nA = 1\r\n\r\n[(null)]\r\nk = v\r\n");
    EXPECT_EQ(dump(parse(text).get()), dump(doc.get()));
    // A "(null)" section put after others keeps its header too.
    IniDocumentPtr put(iniCreate());
    iniPutString(put.get(), "S", "a", "1");
    iniPutString(put.get(), "(null)", "b", "2");
    EXPECT_EQ(writeText(put.get()), "[S]\r\na = \"1\"\r\n\r\n[(null)]\r\nb = \"2\"\r\n");
}

TEST(IniWriter, BarePartsReadBackAsWritten) {
    // Parts of an unquoted value are trimmed and unquoted when read; no cut
    // may leave a blank or a quote at a part's edge.
    const std::string values[] = {std::string(66, 'a') + " " + std::string(40, 'b'),
                                  std::string(65, 'a') + "\t\t" + std::string(40, 'b'),
                                  "\"" + std::string(65, 'a') + "\"" + std::string(40, 'b'),
                                  std::string(66, 'a') + "'" + std::string(40, 'b') + "'z",
                                  "a" + std::string(100, ' ') + "z"};  // no safe cut: one line
    for (const std::string& value : values) {
        auto doc = parse("[S]\nk=" + value + "\n");
        auto again = parse(writeText(doc.get()));
        ASSERT_EQ(again->sections[0]->entryCount, 1u);
        EXPECT_EQ(std::string(again->sections[0]->entries[0].value), value);
    }
    // An entry that looks like a later part would join a split value before it.
    for (const std::string& value : values) {
        auto doc = parse("[S]\nk=" + value + "\nother Line5=x\n");
        auto again = parse(writeText(doc.get()));
        ASSERT_EQ(again->sections[0]->entryCount, 2u);
        EXPECT_EQ(std::string(again->sections[0]->entries[0].value), value);
    }
    // A key holding " Line" keeps its long value on one line.
    for (const std::string& value : values) {
        auto doc = parse("[S]\nmy Line x=" + value + "\n");
        auto again = parse(writeText(doc.get()));
        ASSERT_EQ(again->sections[0]->entryCount, 1u);
        EXPECT_EQ(std::string(again->sections[0]->entries[0].value), value);
    }
}

TEST(IniWriter, AHandKeyLikeAPartNeverTakesOverASplitValue) {
    // A reader gives a repeated key the later line's value: a hand-edited
    // key that reads as one of a split value's part keys, wherever it
    // stands in the section, must not meet a written part of that name.
    const std::string a100(100, 'a');
    const std::string url = "tcpip://" + std::string(70, 'h') + ".example:5025/inst0";  // 90 bytes
    std::string filler;
    for (int i = 0; i < 40; ++i) filler += "F" + std::to_string(i) + "=1\n";  // a section large enough to index
    struct Case {
        const char* what;
        std::string text;
        int32_t caseSensitive;
    };
    const Case cases[] = {
        {"after another entry", "[S]\nA=" + a100 + "\nB=1\nA Line0002=z\n", 0},
        {"before the value", "[S]\nA Line0002=z\nB=1\nA=" + a100 + "\n", 0},
        {"in another case", "[S]\nA=" + a100 + a100 + "\nB=1\na line0003=z\n", 0},
        {"in a large section", "[S]\nA=" + a100 + "\n" + filler + "A Line0002=z\n", 0},
        {"beside a network address", "[GPIB0]\nURL=" + url + "\nPAD=1\nURL Line0002=note\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = load(c.text, IniStripDoubleQuotes, c.caseSensitive, 80, 0);
        ASSERT_NE(doc, nullptr);
        std::string written = writeText(doc.get());
        auto again = load(written, IniStripDoubleQuotes, c.caseSensitive, 80, 0);
        EXPECT_EQ(readersView(again.get()), readersView(doc.get())) << written;
    }
    // The same with the value put by a caller after the hand-added key.
    auto doc = parse("[GPIB0]\nPAD=1\nURL Line0002=note\n");
    iniPutString(doc.get(), "GPIB0", "URL", url.c_str());
    auto again = parse(writeText(doc.get()));
    EXPECT_EQ(readersView(again.get()), readersView(doc.get()));

    // Keys that cannot meet a part leave the value split as usual.
    const Case apart[] = {
        {"a part number past the last part", "[S]\nA=" + a100 + "\nB=1\nA Line0009=z\n", 0},
        {"digits written another way", "[S]\nA=" + a100 + "\nB=1\nA Line2=z\n", 0},
        {"another case, compared exactly", "[S]\nA=" + a100 + "\nB=1\na Line0002=z\n", 1},
    };
    for (const Case& c : apart) {
        SCOPED_TRACE(c.what);
        auto split = load(c.text, IniStripDoubleQuotes, c.caseSensitive, 80, 0);
        std::string written = writeText(split.get());
        EXPECT_NE(written.find("A Line0002 = " + std::string(33, 'a') + "\r\n"), std::string::npos) << written;
        EXPECT_EQ(readersView(load(written, IniStripDoubleQuotes, c.caseSensitive, 80, 0).get()),
                  readersView(split.get()));
    }
}

TEST(IniWriter, ABareValueMayBeCutIntoOneBytePieces) {
    // 67-byte key, " = ", 11 bytes: an 81-byte line, so one-byte parts.
    const std::string key(67, 'k');
    auto doc = parse("[S]\n" + key + "=abcdefghijk\n");
    std::string text = writeText(doc.get());
    std::string expected = "[S]\r\n";
    for (int i = 0; i < 11; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "%04d", i + 1);
        expected += key + " Line" + number + " = " + std::string(1, static_cast<char>('a' + i)) + "\r\n";
    }
    EXPECT_EQ(text, expected);
    EXPECT_EQ(dump(parse(text).get()), dump(doc.get()));
    // A blank between them leaves no safe one-byte cut: the line stays whole.
    auto blank = parse("[S]\n" + key + "=a b c d e f\n");
    EXPECT_EQ(writeText(blank.get()), "[S]\r\n" + key + " = a b c d e f\r\n");
}

TEST(IniWriter, AWrittenDocumentReadsBackAsItself) {
    // Random files of few, colliding names: keys in the part form of every
    // kind next to long values, bare and quoted, under random widths.
    std::mt19937 random(14);
    auto pick = [&](std::initializer_list<const char*> list) { return list.begin()[random() % list.size()]; };
    // Blanks and quotes anywhere but at a value's edges: a quoted part with
    // a blank at its end, joined behind a bare one, makes a bare value that
    // no line can hold (its reader trims it), split or not.
    auto value = [&] {
        std::string text = "a";
        size_t length = random() % 4 == 0 ? random() % 8 : random() % 220;
        for (size_t i = 0; i < length; ++i) text += "aab ,\"'x"[random() % 8];
        text += "z";
        return random() % 3 == 0 ? "\"" + text + "\"" : text;
    };
    for (int round = 0; round < 1500; ++round) {
        std::string text;
        for (int line = 0, lines = 1 + static_cast<int>(random() % 12); line < lines; ++line) {
            if (random() % 6 == 0) text += std::string("[") + pick({"S", "T", "s"}) + "]\n";
            text += pick({"A", "a", "URL", "k", "A Line", "a line", "URL Line"});
            if (random() % 2) {
                char digits[16];
                std::snprintf(digits, sizeof digits, random() % 2 ? " Line%04u" : " Line%u",
                              static_cast<unsigned>(random() % 6));
                text += digits;
            }
            text += "=" + value() + "\n";
        }
        const uint32_t parseOptions[] = {IniStripDoubleQuotes, IniStripDoubleQuotes | IniStripSingleQuotes,
                                         IniLenientSyntax, IniStripDoubleQuotes | IniLenientSyntax};
        uint32_t options = parseOptions[random() % 4];
        int32_t caseSensitive = static_cast<int32_t>(random() % 2);
        int32_t width = random() % 8 == 0 ? -1 : 20 + static_cast<int32_t>(random() % 80);
        int32_t splitChar = random() % 4 == 0 ? ',' : 0;
        auto doc = load(text, options, caseSensitive, width, splitChar);
        ASSERT_NE(doc, nullptr);
        int32_t result = 0;
        std::string written = writeText(doc.get(), &result);
        if (result == IniResultKeyTooLong) continue;
        ASSERT_EQ(result, 0);
        auto again = load(written, options, caseSensitive, width, splitChar);
        ASSERT_NE(again, nullptr);
        ASSERT_EQ(readersView(again.get()), readersView(doc.get())) << "read:\n" << text << "written:\n" << written;
    }
}

TEST(IniWriter, AJoinedKeyThatRepeatsAnEntryIsNotWrittenAgain) {
    // "g Line1" joins into a second "g"; lookups find the first one, and
    // so must the file's next reader.
    auto doc = parse("[S]\ng=first\ng Line1=joined\n");
    ASSERT_EQ(doc->sections[0]->entryCount, 2u);
    std::string text = writeText(doc.get());
    EXPECT_EQ(text, "[S]\r\ng = first\r\n");
    const char* value = nullptr;
    auto again = parse(text);
    ASSERT_EQ(iniGetString(again.get(), "S", "g", &value), 1);
    EXPECT_STREQ(value, "first");
}

TEST(IniWriter, AHeadlessFirstKeyWithMarkBytesKeepsThem) {
    for (const std::string& key : {std::string("\xEF\xBB\xBFk"), std::string("\xFE\xFFk"), std::string("\xFF\xFEk")}) {
        auto doc = parse("\n" + key + "=v\n", IniLenientSyntax);
        std::string text = writeText(doc.get());
        auto again = parse(text, IniLenientSyntax);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(dump(again.get()), dump(doc.get()));
    }
}

TEST(IniWriter, SplitsLinesLongerThanTheWidth) {
    IniDocumentPtr doc(iniCreate());
    // key (10) + " = " + quotes + value: 80 bytes fit, 81 do not.
    iniPutString(doc.get(), "S", "abcdefghij", std::string(65, 'a').c_str());
    EXPECT_EQ(writeText(doc.get()), "[S]\r\nabcdefghij = \"" + std::string(65, 'a') + "\"\r\n");
    iniPutString(doc.get(), "S", "abcdefghij", std::string(66, 'a').c_str());
    EXPECT_EQ(writeText(doc.get()), "[S]\r\nabcdefghij Line0001 = \"" + std::string(56, 'a') +
                                        "\"\r\nabcdefghij Line0002 = \"aaaaaaaaaa\"\r\n");

    std::string value;
    for (int i = 0; i < 150; ++i) value += static_cast<char>('a' + i % 26);
    iniPutString(doc.get(), "S", "abcdefghij", value.c_str());
    std::string text = writeText(doc.get());
    EXPECT_EQ(text, "[S]\r\nabcdefghij Line0001 = \"" + value.substr(0, 56) + "\"\r\nabcdefghij Line0002 = \"" +
                        value.substr(56, 56) + "\"\r\nabcdefghij Line0003 = \"" + value.substr(112) + "\"\r\n");
    auto reloaded = parse(text);
    EXPECT_EQ(dump(reloaded.get()), "[S]abcdefghij=\"" + value + "\";");
}

TEST(IniWriter, SplitCharEndsPiecesEarly) {
    IniDocumentPtr doc(iniCreate());
    doc->splitChar = ',';
    doc->lineWidth = 30;
    iniPutString(doc.get(), "S", "k", "aaaa,bbbb,cccc,dddd,eeee,ffff");  // pieces of up to 15 bytes
    EXPECT_EQ(writeText(doc.get()),
              "[S]\r\nk Line0001 = \"aaaa,bbbb,cccc,\"\r\nk Line0002 = \"dddd,eeee,ffff\"\r\n");
    iniPutString(doc.get(), "S", "k", "aaaa,bbbb,cccccc,dddddd,ee");
    EXPECT_EQ(writeText(doc.get()), "[S]\r\nk Line0001 = \"aaaa,bbbb,\"\r\nk Line0002 = \"cccccc,dddddd,\"\r\n"
                                    "k Line0003 = \"ee\"\r\n");
}

TEST(IniWriter, KeyTooLongToSplitFails) {
    IniDocumentPtr doc(iniCreate());
    iniPutString(doc.get(), "S", std::string(66, 'k').c_str(), "a value that does not fit");
    int32_t result = 0;
    writeText(doc.get(), &result);
    EXPECT_EQ(result, -2);
}

TEST(IniWriter, NeverSplitsWithWidthMinusOne) {
    IniDocumentPtr doc(iniCreate());
    doc->lineWidth = -1;
    iniPutString(doc.get(), "S", "k", std::string(500, 'v').c_str());
    EXPECT_EQ(writeText(doc.get()), "[S]\r\nk = \"" + std::string(500, 'v') + "\"\r\n");
}

TEST(IniWriter, OptionBits) {
    auto doc = parse("[A]\nx=1\n[B]\ny=2\n");
    iniPutString(doc.get(), "C", "z", "3");
    iniPutString(doc.get(), "D", "w", "4");
    doc->writeOptions = IniWriteByteOrderMark | IniSeparateNewSections;
    EXPECT_EQ(writeText(doc.get()), "\xEF\xBB\xBF[A]\r\nx=1\r\n[B]\r\ny=2\r\n\r\n[C]\r\nz=\"3\"\r\n\r\n[D]\r\nw=\"4\"\r\n");
}

TEST(IniWriter, ValueWithRawLineFeedBecomesCrLf) {
    IniDocumentPtr doc(iniCreate());
    iniSetValue(doc.get(), "S", "k", "a\nb", 0);
    EXPECT_EQ(writeText(doc.get()), "[S]\r\nk = a\r\nb\r\n");
}

}  // namespace
