#include "records/section_names.h"

#include "records/text_forms.h"

#include <cstdlib>
#include <cstring>

namespace {

struct SectionPrefix {
    SectionKind kind;
    const char* prefix;
    size_t length;
    long last;
};

// The longer prefix first: "BACKUPGPIB" is not read as some "GPIB".
const SectionPrefix kPrefixes[] = {
    {SectionKind::BackupBoard, "BACKUPGPIB", 10, kLastBoard},
    {SectionKind::Board, "GPIB", 4, kLastBoard},
    {SectionKind::Device, "DEV", 3, kLastDeviceTemplate},
};

const SectionPrefix& prefixOf(SectionKind kind) {
    for (const SectionPrefix& p : kPrefixes)
        if (p.kind == kind) return p;
    return kPrefixes[0];
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

const char* sectionPrefix(SectionKind kind) { return prefixOf(kind).prefix; }

void writeSectionName(SectionKind kind, unsigned number, char (&name)[kSectionNameSize]) {
    static_assert(kSectionNameSize >= 10 + 10 + 1, "the longest prefix, ten digits and a terminator");
    writeDecimal(prefixOf(kind).prefix, number, name);
}

bool readSectionPrefix(const char* name, SectionKind& kind, long& number, const char*& end) {
    for (const SectionPrefix& p : kPrefixes) {
        if (std::strncmp(name, p.prefix, p.length) != 0) continue;
        const char* digits = name + p.length;
        if (!isDigit(*digits)) return false;
        char* stop = nullptr;
        number = std::strtol(digits, &stop, 10);
        end = stop;
        kind = p.kind;
        return true;
    }
    return false;
}

bool readSectionName(const char* name, SectionKind& kind, long& number) {
    const char* end = nullptr;
    return readSectionPrefix(name, kind, number, end) && *end == 0 && number <= prefixOf(kind).last;
}

long sectionNumberCandidate(SectionKind kind, const char* name) {
    const SectionPrefix& p = prefixOf(kind);
    for (size_t i = 0; i < p.length; ++i)
        if (!name[i]) return -1;
    const char* digits = name + p.length;
    long number = 0;
    for (size_t i = 0; isDigit(digits[i]); ++i) {
        number = number * 10 + (digits[i] - '0');
        if (number > p.last) return -1;
    }
    return isDigit(digits[0]) ? number : -1;
}
