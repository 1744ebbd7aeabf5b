// Compare-before-commit for a section edited from an earlier reading: the
// edit is refused, under the same lock as its commit, when the section no
// longer holds what was read, so that nobody's change is overwritten
// unseen.
#ifndef QOR488CFG_EXPECTED_VALUES_H
#define QOR488CFG_EXPECTED_VALUES_H

#include "records/section_fields.h"

#include <string>
#include <vector>

// What a refusal says after the section's name; callers recognise it by this.
constexpr const char* kChangedSinceRead = " changed since it was read: ";

// "PAD is 7, not 5; TMO is 3sec, not 10sec" for every "KEY=VALUE" of
// `expected` that the record does not hold; empty when it holds them all.
// An unknown key is named as such.
std::string changedSinceRead(const SectionKeys& keys, const void* record, const std::vector<std::string>& expected);

#endif
