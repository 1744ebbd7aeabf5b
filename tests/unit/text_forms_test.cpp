/*
 * Checks the conversion between the text of a gpib.ini value and its number, in both directions
 * and for each TextForm listed. One table feeds texts, malformed ones included, to readTextForm
 * and compares the numbers. The other feeds numbers to writeTextForm, compares the texts, and
 * passes each text back through the reader, so that the two functions are also held to each other.
 * The rows are independent, and a failing row does not stop those after it.
 */
#include "records/text_forms.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// `expected` has 32 bits for the sake of HexSerial; the rows of the other forms stay within one
// byte.
struct ReadCase {
    TextForm form;
    const char* text;
    uint32_t expected;
};

TEST(TextForms, ReadersFollowTheirRules) {
    // Bad text gives a number, not an error. Decimal keeps the low byte: 300 - 256 = 44, and -1
    // gives 0xFF. HexByte passes over two characters whatever they are, so "xx5B" reads as 0x5B
    // but "FF" as 0. HexSerial stops at 0xFFFFFFFF when the value is too large, yet takes extra
    // leading zeros. Time names match by exact case: "10sec" is code 13, while "10SEC" is read as
    // the plain number 10. Connect likewise passes over four characters, so "XXXX7" gives 7.
    const ReadCase cases[] = {
        {TextForm::YesNo, "Yes", 1},          {TextForm::YesNo, "yikes", 1},
        {TextForm::YesNo, "True", 0},         {TextForm::YesNo, "", 0},
        {TextForm::EosCompare, "8-bit", 1},   {TextForm::EosCompare, "8...", 1},
        {TextForm::EosCompare, "7-bit", 0},   {TextForm::EosCompare, "", 0},
        {TextForm::HexByte, "0xFF", 0xFF},    {TextForm::HexByte, "FF", 0},
        {TextForm::HexByte, "0x1FF", 0xFF},   {TextForm::HexByte, "0xff", 0xFF},
        {TextForm::HexByte, "xx5B", 0x5B},    {TextForm::HexByte, "0xZZ", 0},
        {TextForm::HexByte, "0x", 0},         {TextForm::HexSerial, "0xFFFFFFFF", 0xFFFFFFFFu},
        {TextForm::HexSerial, "0x12345678", 0x12345678u}, {TextForm::HexSerial, "0x123456789", 0xFFFFFFFFu},
        {TextForm::HexSerial, "0x00000000000000000001", 1},
        {TextForm::Decimal, "12", 12},        {TextForm::Decimal, "  -1", 0xFF},
        {TextForm::Decimal, "300", 44},       {TextForm::Decimal, "7abc", 7},
        {TextForm::Decimal, "abc", 0},        {TextForm::CableLength, "Off", 0},
        {TextForm::CableLength, "off", 0},    {TextForm::CableLength, "12", 12},
        {TextForm::SecondaryAddress, "None", 0}, {TextForm::SecondaryAddress, "NONE", 0},
        {TextForm::SecondaryAddress, "none", 0}, {TextForm::SecondaryAddress, "96", 96},
        {TextForm::SecondaryAddress, "5", 5}, {TextForm::TimeCode, "10sec", 13},
        {TextForm::TimeCode, "13", 13},       {TextForm::TimeCode, "1000sec", 17},
        {TextForm::TimeCode, "300", 44},      {TextForm::TimeCode, "default", 0},
        {TextForm::TimeCode, "DEFAULT", 0},   {TextForm::TimeCode, "None", 0},
        {TextForm::TimeCode, "10SEC", 10},    {TextForm::ParallelPollTime, "Default", 0},
        {TextForm::ParallelPollTime, "1msec", 5}, {TextForm::Timing, "2usec", 1},
        {TextForm::Timing, "500nsec", 2},     {TextForm::Timing, "350nsec", 3},
        {TextForm::Timing, "3", 3},           {TextForm::Timing, "fast", 0},
        {TextForm::Connect, "GPIB12", 12},    {TextForm::Connect, "COM3", 0},
        {TextForm::Connect, "GPIB", 0},       {TextForm::Connect, "XXXX7", 7},
    };
    // The form is printed as a number because an enum class has no stream output of its own; the
    // quotes make an empty text visible.
    for (const auto& c : cases)
        EXPECT_EQ(readTextForm(c.form, c.text), c.expected) << static_cast<int>(c.form) << " '" << c.text << "'";
}

struct WriteCase {
    TextForm form;
    uint32_t value;
    const char* expected;
};

TEST(TextForms, WritersProduceTheFileForms) {
    // Zero has a word in some forms (Off, None, Default) and stays a number in others. Hex is
    // written in capitals and padded to two or eight digits, so 0xAB as a serial becomes
    // "0x000000AB". A secondary address is written in decimal: 0x61 gives "97".
    const WriteCase cases[] = {
        {TextForm::YesNo, 1, "Yes"},        {TextForm::YesNo, 7, "Yes"},         {TextForm::YesNo, 0, "No"},
        {TextForm::EosCompare, 1, "8-bit"}, {TextForm::EosCompare, 0, "7-bit"},  {TextForm::HexByte, 0x5B, "0x5B"},
        {TextForm::HexByte, 0xFF, "0xFF"},  {TextForm::HexSerial, 0xAB, "0x000000AB"},
        {TextForm::Decimal, 200, "200"},    {TextForm::CableLength, 0, "Off"},   {TextForm::CableLength, 3, "3"},
        {TextForm::SecondaryAddress, 0, "None"}, {TextForm::SecondaryAddress, 0x61, "97"},
        {TextForm::TimeCode, 0, "None"},    {TextForm::TimeCode, 13, "10sec"},   {TextForm::TimeCode, 17, "1000sec"},
        {TextForm::ParallelPollTime, 0, "Default"}, {TextForm::ParallelPollTime, 11, "1sec"},
        {TextForm::Timing, 1, "2usec"},     {TextForm::Timing, 3, "350nsec"},    {TextForm::Connect, 1, "GPIB1"},
        {TextForm::HexByte, 0, "0x00"},     {TextForm::HexSerial, 0, "0x00000000"},
        {TextForm::HexSerial, 0xFFFFFFFFu, "0xFFFFFFFF"}, {TextForm::HexSerial, 0x1234ABCDu, "0x1234ABCD"},
        {TextForm::Decimal, 0, "0"},        {TextForm::Decimal, 255, "255"},     {TextForm::Connect, 0, "GPIB0"},
        {TextForm::Connect, 99, "GPIB99"},
    };
    for (const auto& c : cases) {
        // The buffer starts uninitialised, so the writer must end the text itself. The longest
        // text in the table, "0xFFFFFFFF", needs 11 bytes with its NUL.
        char text[kTextFormSize];
        writeTextForm(c.form, c.value, text);
        EXPECT_STREQ(text, c.expected) << static_cast<int>(c.form) << " " << c.value;
        // Reading the text back must give the value again. YesNo is the exception, since it keeps
        // only zero or not zero: 7 is written as "Yes" and comes back as 1.
        EXPECT_EQ(readTextForm(c.form, text), c.form == TextForm::YesNo ? (c.value != 0) : c.value);
    }
}

}  // namespace
