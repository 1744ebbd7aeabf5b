// A unified diff of two texts, line by line, as `diff -u` and patch read it.
#ifndef QOR488CFG_UNIFIED_DIFF_H
#define QOR488CFG_UNIFIED_DIFF_H

#include <string>

// Empty when the texts hold the same lines. Line ends (LF or CR LF) are not
// part of a line; a change of line ends alone gives no hunk.
std::string unifiedDiff(const std::string& before, const std::string& after, const std::string& beforeName,
                        const std::string& afterName);

#endif
