// A numbered section's name as text, for messages and output.
#ifndef QOR488CFG_CORE_SECTION_TEXT_H
#define QOR488CFG_CORE_SECTION_TEXT_H

#include "records/section_names.h"

#include <string>

inline std::string sectionText(SectionKind kind, unsigned number) {
    char name[kSectionNameSize];
    writeSectionName(kind, number, name);
    return name;
}

// "[GPIBn]", as the file writes it.
inline std::string bracketed(SectionKind kind, unsigned number) { return "[" + sectionText(kind, number) + "]"; }

#endif
