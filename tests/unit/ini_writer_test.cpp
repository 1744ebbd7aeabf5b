#include "helpers/ini_fixture.h"

#include <gtest/gtest.h>

namespace {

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
