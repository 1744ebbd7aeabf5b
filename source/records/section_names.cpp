/*
 * Builds and parses numbered section names from one prefix table, so both directions agree on the
 * spelling. Only parsing enforces the number limits.
 */
#include "records/section_names.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct SectionPrefix {
    SectionKind kind;
    const char* prefix;
    long last;
};

// The longer prefix first: "BACKUPGPIB" is not read as some "GPIB".
const SectionPrefix kPrefixes[] = {
    {SectionKind::BackupBoard, "BACKUPGPIB", kLastBoard},
    {SectionKind::Board, "GPIB", kLastBoard},
    {SectionKind::Device, "DEV", kLastDeviceTemplate},
};

}  // namespace

void writeSectionName(SectionKind kind, unsigned number, char (&name)[kSectionNameSize]) {
    for (const SectionPrefix& p : kPrefixes)
        if (p.kind == kind) std::snprintf(name, sizeof name, "%s%u", p.prefix, number);
}

bool readSectionName(const char* name, SectionKind& kind, long& number) {
    for (const SectionPrefix& p : kPrefixes) {
        size_t length = std::strlen(p.prefix);
        if (std::strncmp(name, p.prefix, length) != 0) continue;
        const char* digits = name + length;
        // strtol would also take blanks or a sign, so "GPIB-1" and "GPIB 1" are turned away here.
        if (*digits < '0' || *digits > '9') return false;
        char* end = nullptr;
        number = std::strtol(digits, &end, 10);
        kind = p.kind;
        // "DEV32" passes; "DEV33" and "DEV3x" fail, though kind and number are already set by
        // then, so callers must use them only on true. Overlong numbers saturate in strtol and
        // fail the limit.
        return *end == 0 && number <= p.last;
    }
    return false;
}
