// The text forms in which record fields are stored in the file. A reader
// never fails: a malformed text yields what its rule gives.
#ifndef QOR488CONFIG_RECORDS_TEXT_FORMS_H
#define QOR488CONFIG_RECORDS_TEXT_FORMS_H

#include <cstddef>
#include <cstdint>

enum class TextForm {
    YesNo,             // "Yes" / "No"
    EosCompare,        // "8-bit" / "7-bit"
    HexByte,           // "0xFF"
    HexSerial,         // "0xFFFFFFFF"
    Decimal,           // "12"
    CableLength,       // "Off" or decimal
    SecondaryAddress,  // "None" or decimal
    TimeCode,          // a time-code name; code 0 is "None"
    ParallelPollTime,  // "Default" or a time-code name
    Timing,            // "2usec", "500nsec", "350nsec"
    Connect,           // "GPIB%d"
};

constexpr size_t kTextFormSize = 32;
// Readers look at no more than this many characters of a value.
constexpr size_t kReadLimit = 31;

// Copies at most `limit` characters of `text` and a terminator.
void copyLimited(char* field, const char* text, size_t limit);

// Writes `prefix` and `value` in decimal ("%s%u") into `out`, which has room
// for the prefix, ten digits and a terminator: board writes turn some twenty
// values into text, where a format call each would cost more than the rest.
void writeDecimal(const char* prefix, uint32_t value, char* out);

uint32_t readTextForm(TextForm form, const char* text);
// The text of `value`; values outside a name table give the empty text.
void writeTextForm(TextForm form, uint32_t value, char out[kTextFormSize]);

extern const char* const kTimeCodeNames[18];

#endif
