// What `check` reports, and the checks of its parts: one finding per thing
// the library does without a word.
#ifndef QOR488CFG_CHECK_FINDINGS_H
#define QOR488CFG_CHECK_FINDINGS_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ini/ini.h"
#include "store/blank_file.h"

struct Finding {
    int32_t line;  // 0: the file or its folder as a whole
    std::string section;
    std::string key;
    std::string problem;
    // The parser merged, dropped or joined what the line says: a commit
    // would write it otherwise, so commits are refused over it.
    bool rewrittenByCommit = false;
};

using Findings = std::vector<Finding>;

// "PATH:LINE: [SECTION] KEY: PROBLEM", as check prints a finding (a
// finding about the whole file has no line, a section-less one no name).
std::string findingText(const std::string& path, const Finding& finding);

// The file's lines as written, against what the parser made of them in
// `doc`: skipped and broken lines, repeated sections and keys, keys that
// the reader takes for split parts of a value. 0, or the engine's result
// of a failed read: the lines after it were not checked.
int32_t checkLayout(FILE* file, IniDocument* doc, Findings& findings);

// A blank file (empty, or NUL bytes only) reads as a station without
// boards: the finding that says what it is instead. A commit would replace
// the evidence, so commits are refused over it.
Finding blankFileFinding(BlankFile blank, uint64_t size);

// The numbered sections in `doc` as the library reads them: missing keys,
// values that read as another value, network boards without an address,
// boards without a backup twin (or a backup without its board), device
// names a search cannot find.
void checkSections(IniDocument* doc, Findings& findings);

// The file's type and modes, and what else lies in its folder. False when
// the file must not be opened (a link, a FIFO, a folder...).
bool checkPlacement(const std::string& path, Findings& findings);

#endif
