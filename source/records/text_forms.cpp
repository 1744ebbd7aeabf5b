#include "records/text_forms.h"

#include "records/section_names.h"

#include <cstdlib>
#include <cstring>

// The index is the code held in a record: 0 is "None", 11 is "1sec", 13 is "10sec". Moving or
// inserting a name changes what existing codes mean, and the length 18 is repeated in the loop and
// the copyName calls below.
const char* const kTimeCodeNames[18] = {"None",   "10usec", "30usec", "100usec", "300usec", "1msec",
                                        "3msec",  "10msec", "30msec", "100msec", "300msec", "1sec",
                                        "3sec",   "10sec",  "30sec",  "100sec",  "300sec",  "1000sec"};

namespace {

const char* const kTimingNames[3] = {"2usec", "500nsec", "350nsec"};  // codes 1..3
const char* const kTimeDefaults[4] = {"DEFAULT", "Default", "None", "NONE"};

// Standard decimal conversion (strtoll: white space, sign, digits),
// reduced to the low 8 bits by the caller's field.
uint32_t readDecimal(const char* text) { return static_cast<uint32_t>(std::strtoll(text, nullptr, 10)); }

// The -1 for other characters includes the terminator, which is what ends the loop in readHex.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The two characters of the prefix are skipped whatever they are.
uint64_t readHex(const char* text, bool* overflow) {
    *overflow = false;
    if (std::strlen(text) < 3) return 0;
    uint64_t value = 0;
    for (const char* p = text + 2; hexValue(*p) >= 0; ++p) {
        // Tested before the shift, while the top four bits are still there to be lost. Leading
        // zeros never set the flag, however many there are.
        if (value >> 60) *overflow = true;
        value = (value << 4) | static_cast<uint64_t>(hexValue(*p));
    }
    return value;
}

// Names go first because they begin with digits: "10msec" is code 7, but the decimal reading would
// make it 10. The fallback is not held to the table, so "200" gives 200, which writes back as the
// empty text.
uint32_t readTimeValue(const char* text) {
    for (const char* name : kTimeDefaults)
        if (std::strcmp(text, name) == 0) return 0;
    for (uint32_t code = 0; code < 18; ++code)
        if (std::strcmp(text, kTimeCodeNames[code]) == 0) return code;
    return readDecimal(text) & 0xFF;
}

// Board writes turn some twenty values into text: plain copies and digit
// loops, where a format call each would cost more than the rest of a put.
void copyText(const char* text, char* out) { copyLimited(out, text, kTextFormSize - 1); }


// "0x%0<width>X".
void writeHex(uint32_t value, int width, char* out) {
    static const char hex[] = "0123456789ABCDEF";
    out[0] = '0';
    out[1] = 'x';
    // Takes the highest digit first: width 2 shifts by 4, then by 0. Width must not exceed 8, or
    // the shift would reach the size of the value; digits above the width are dropped.
    for (int i = 0; i < width; ++i) out[2 + i] = hex[(value >> (4 * (width - 1 - i))) & 15];
    out[2 + width] = 0;
}

void copyName(const char* const* names, uint32_t count, uint32_t index, char* out) {
    copyText(index < count ? names[index] : "", out);
}

}  // namespace

// "%u" after `prefix`.
void writeDecimal(const char* prefix, uint32_t value, char* out) {
    size_t at = std::strlen(prefix);
    std::memcpy(out, prefix, at);
    // Ten digits hold the largest 32-bit value, 4294967295.
    char digits[10];
    size_t count = 0;
    // The body runs at least once so that 0 gives "0". Digits arrive lowest first, 120 as 0, 2, 1,
    // and the next loop turns them round.
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    while (count) out[at++] = digits[--count];
    out[at] = 0;
}

// The field needs room for limit + 1 characters, and longer text is cut without notice.
void copyLimited(char* field, const char* text, size_t limit) {
    size_t length = 0;
    while (length < limit && text[length]) ++length;
    std::memcpy(field, text, length);
    field[length] = 0;
}

uint32_t readTextForm(TextForm form, const char* text) {
    bool overflow = false;
    switch (form) {
        case TextForm::YesNo:
            return (text[0] == 'Y' || text[0] == 'y') ? 1 : 0;
        case TextForm::EosCompare:
            return text[0] == '8' ? 1 : 0;
        case TextForm::HexByte:
            return static_cast<uint32_t>(readHex(text, &overflow) & 0xFF);
        case TextForm::HexSerial: {
            uint64_t value = readHex(text, &overflow);
            return (overflow || value > 0xFFFFFFFFu) ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
        }
        case TextForm::Decimal:
            return readDecimal(text) & 0xFF;
        case TextForm::CableLength:
            return (text[0] == 'O' || text[0] == 'o') ? 0 : readDecimal(text) & 0xFF;
        case TextForm::SecondaryAddress:
            return (std::strcmp(text, "None") == 0 || std::strcmp(text, "NONE") == 0) ? 0 : readDecimal(text) & 0xFF;
        case TextForm::TimeCode:
        case TextForm::ParallelPollTime:
            return readTimeValue(text);
        case TextForm::Timing:
            for (uint32_t code = 1; code <= 3; ++code)
                if (std::strcmp(text, kTimingNames[code - 1]) == 0) return code;
            return readDecimal(text) & 0xFF;
        case TextForm::Connect: {
            // The board's section name; its digits, whatever stands before.
            size_t prefix = std::strlen(sectionPrefix(SectionKind::Board));
            return std::strlen(text) <= prefix ? 0 : readDecimal(text + prefix) & 0xFF;
        }
    }
    return 0;
}

void writeTextForm(TextForm form, uint32_t value, char out[kTextFormSize]) {
    switch (form) {
        case TextForm::YesNo:
            return copyText(value ? "Yes" : "No", out);
        case TextForm::EosCompare:
            return copyText(value ? "8-bit" : "7-bit", out);
        case TextForm::HexByte:
            return writeHex(value & 0xFF, 2, out);
        case TextForm::HexSerial:
            return writeHex(value, 8, out);
        case TextForm::Decimal:
            return writeDecimal("", value, out);
        case TextForm::CableLength:
            if (value == 0) return copyText("Off", out);
            return writeDecimal("", value, out);
        case TextForm::SecondaryAddress:
            if (value == 0) return copyText("None", out);
            return writeDecimal("", value, out);
        case TextForm::TimeCode:
            return copyName(kTimeCodeNames, 18, value, out);
        case TextForm::ParallelPollTime:
            if (value == 0) return copyText("Default", out);
            return copyName(kTimeCodeNames, 18, value, out);
        case TextForm::Timing:
            return copyName(kTimingNames, 3, value - 1, out);
        case TextForm::Connect:
            return writeDecimal(sectionPrefix(SectionKind::Board), value, out);
    }
}
