// The sections the library reads by number, [GPIBn], [BACKUPGPIBn] and
// [DEVn], with the limits of their numbers: one home for the library's
// own code and for the tools.
#ifndef QOR488CONFIG_RECORDS_SECTION_NAMES_H
#define QOR488CONFIG_RECORDS_SECTION_NAMES_H

#include "qor488config.h"

#include <cstddef>
#include <cstdint>

enum class SectionKind { Board, BackupBoard, Device };

constexpr uint8_t kLastBoard = QOR488CONFIG_BOARD_COUNT - 1;
constexpr uint8_t kLastDeviceTemplate = 32;

// Room for the longest name: "BACKUPGPIB", the digits of any unsigned
// number and a terminator.
constexpr size_t kSectionNameSize = 21;

// "GPIB", "BACKUPGPIB" or "DEV".
const char* sectionPrefix(SectionKind kind);

void writeSectionName(SectionKind kind, unsigned number, char (&name)[kSectionNameSize]);

// The kind and number of a name that is one of these sections, its number
// decimal and within the kind's limit; false for any other name.
bool readSectionName(const char* name, SectionKind& kind, long& number);

// The kind of a name that begins with one of the prefixes and a digit, the
// number its digits give (whatever its limit) and where they end.
bool readSectionPrefix(const char* name, SectionKind& kind, long& number, const char*& end);

// For a caller that compares names its own way (a document that ignores
// case): the only number within the kind's limit that `name` can carry,
// from the digits after the prefix's length whatever letters stand before
// them, or -1. The caller compares `name` with writeSectionName's.
long sectionNumberCandidate(SectionKind kind, const char* name);

#endif
