// check: what an administrator needs to know after editing gpib.ini by
// hand, read with the library's own engine, key tables and text forms.
#include "commands.h"
#include "output.h"

#include "ini/ini_lines.h"
#include "ini/ini_memory.h"
#include "store/gpib_ini_location.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// A problem and its place in the file. An empty section means the finding concerns a line or the
// whole file; an empty key means it concerns the whole section.
struct Finding {
    int32_t line;
    std::string section;
    std::string key;
    std::string problem;
};

using Findings = std::vector<Finding>;

// n when `name` is PREFIX followed by a decimal number in low..high.
bool numberedName(const char* name, const char* prefix, long low, long high, long& n) {
    size_t length = std::strlen(prefix);
    // The prefix must match in case, and a bare prefix with no number after it is refused.
    if (std::strncmp(name, prefix, length) != 0 || name[length] == 0) return false;
    char* end = nullptr;
    n = std::strtol(name + length, &end, 10);
    // The whole rest must be digits: "DEV3x" stops at the x and fails. The test for '-' matters
    // where low is 0, since "GPIB-0" would otherwise parse as 0 and pass. A number too large for
    // long comes back as LONG_MAX, which is above high.
    return *end == 0 && name[length] != '-' && n >= low && n <= high;
}

// Checks one section against a key table. Absent keys are joined into a single finding, because
// one of them is enough to lose the section; value problems are reported one by one at their own
// lines.
void checkKeys(IniDocument* doc, IniSection* section, const SectionKeys& keys, Findings& findings) {
    std::string missing;
    auto lacks = [&](const char* key) { missing += (missing.empty() ? "" : ", ") + std::string(key); };
    for (size_t i = 0; i < keys.fieldCount; ++i) {
        const FieldKey& field = *keys.fields[i];
        IniEntry* entry = iniFindEntry(section, doc->caseSensitive, field.key);
        const char* value = nullptr;
        if (!entry || iniGetString(doc, section->name, field.key, &value) != 1) {
            lacks(field.key);
            continue;
        }
        // valueProblem is given at most kReadLimit characters, so what follows them cannot cause a
        // finding.
        std::string problem = valueProblem(field, std::string(value).substr(0, kReadLimit));
        if (!problem.empty()) findings.push_back({entry->originLine, section->name, field.key, problem});
    }
    // The first text key (the name) is required; the others are optional.
    for (size_t i = 0; i < keys.textCount; ++i) {
        const TextKey& key = keys.texts[i];
        IniEntry* entry = iniFindEntry(section, doc->caseSensitive, key.key);
        const char* value = nullptr;
        if (!entry || iniGetString(doc, section->name, key.key, &value) != 1) {
            if (i == 0) lacks(key.key);
            continue;
        }
        // Uses the full length of the value; a text exactly at the limit is accepted.
        if (std::strlen(value) > key.limit)
            findings.push_back({entry->originLine, section->name, key.key,
                                "longer than " + std::to_string(key.limit) + " characters; it reads cut short"});
    }
    if (!missing.empty())
        findings.push_back({section->originLine, section->name, "",
                            "lacks " + missing + ": the library reports the section as absent"});
}

// Picks the key table by the section's name. No prefix here begins with another, so the order of
// the tests does not matter. Names that fit none, [DEV0] and [DEV33] among them, are left
// unchecked.
void checkSections(IniDocument* doc, Findings& findings) {
    for (size_t i = 0; i < doc->sectionCount; ++i) {
        IniSection* section = doc->sections[i];
        long n;
        if (numberedName(section->name, "GPIB", 0, 99, n)) {
            checkKeys(doc, section, boardSectionKeys(), findings);
            // Only the working section asks for its twin: [GPIB3] looks for [BACKUPGPIB3].
            std::string twin = "BACKUPGPIB" + std::to_string(n);
            if (!iniFindSection(doc, twin.c_str()))
                findings.push_back({section->originLine, section->name, "", "has no [" + twin + "] twin"});
        } else if (numberedName(section->name, "BACKUPGPIB", 0, 99, n)) {
            checkKeys(doc, section, boardSectionKeys(), findings);
        } else if (numberedName(section->name, "DEV", 1, 32, n)) {
            checkKeys(doc, section, deviceSectionKeys(), findings);
        }
    }
}

// Lines that are neither a section, a key nor a ";" comment: the parser
// passes over them without a word.
void checkLines(FILE* file, Findings& findings) {
    IniLineReader reader;
    reader.stream = file;
    if (iniStartReading(reader) != 0) return;
    char* line;
    size_t length;
    while (iniReadLine(reader, &line, &length) == 1) {
        // Copied before the line is classified, so the tests below see the text as it was read.
        std::string text(line, length);
        if (iniClassifyLine(line, length, 0).kind != IniLineKind::Skip) continue;
        size_t first = text.find_first_not_of(" \t");
        // Blank lines and comments are classified as Skip too and must be sorted out here. For "
        // ; note" first is 2 and the line passes; a line of spaces and tabs alone gives npos.
        if (first == std::string::npos || text[first] == ';') continue;
        findings.push_back({reader.lineNumber, "", "", "skipped: not a section, a KEY=VALUE line or a ; comment"});
    }
    // Only the reader's buffer is released; the stream stays open for the caller to close.
    iniFreeBytes(reader.buffer);
}

void print(const Options& options, const std::string& path, const Findings& findings) {
    if (options.json) {
        // The separator goes before each item but the first, so an empty list prints as [].
        std::string list;
        for (const Finding& f : findings)
            list += std::string(list.empty() ? "" : ",\n  ") + "{\"line\": " + std::to_string(f.line) +
                    ", \"section\": " + jsonString(f.section) + ", \"key\": " + jsonString(f.key) +
                    ", \"problem\": " + jsonString(f.problem) + "}";
        std::printf("{\"schema\": %d, \"file\": %s, \"findings\": [%s]}\n", kJsonSchema, jsonString(path).c_str(),
                    list.c_str());
        return;
    }
    for (const Finding& f : findings) {
        // Gives "[DEV3] PAD: " for a key, "[DEV3]: " for a whole section and nothing for a finding
        // without a section.
        std::string where = f.section.empty() ? "" : "[" + f.section + "]" + (f.key.empty() ? "" : " " + f.key) + ": ";
        std::printf("%s:%d: %s%s\n", path.c_str(), f.line, where.c_str(), f.problem.c_str());
    }
    if (findings.empty())
        std::printf("%s: no findings\n", path.c_str());
    else
        std::printf("%zu finding%s\n", findings.size(), findings.size() == 1 ? "" : "s");
}

}  // namespace

// Reads the file twice, once into a document for the section checks and once line by line, then
// prints the findings of both together. The exit code tells a clean result from one with findings,
// and both from a file that could not be read or parsed.
int checkFile(Library&, const Options& options) {
    std::string path = options.file;
    if (path.empty()) {
        char file[kMaxConfigPath + 1];
        if (!configurationFile(file)) return usageError("no application-data folder; give the FILE to check");
        path = file;
    }
    std::error_code ignored;
    // Tested first because some systems let fopen open a folder and fail only on reading. With the
    // error_code form a failed query gives false instead of throwing, and fopen then reports the
    // reason.
    if (std::filesystem::is_directory(path, ignored)) return fail(kExitNoFile, path + " is a folder, not a file");
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return fail(kExitNoFile, "cannot read " + path + ": " + std::strerror(errno));
    Findings findings;
    IniDocument* doc = iniCreate();
    // A failed iniCreate is turned into a result code, so the failure branch below reports it as
    // well.
    int32_t result = doc ? iniLoadStream(doc, file) : IniResultNoMemory;
    // Counts as a finding and not as a failed run; the section and line checks are left out, as
    // there is no parsed text to check.
    if (result == IniResultRefusedEncoding) {
        findings.push_back({1, "", "", "UTF-16 or UTF-32 text: the library replaces such a file with its defaults"});
    } else if (result != 0) {
        iniFree(doc);
        std::fclose(file);
        return fail(kExitLibraryError, "cannot parse " + path + " (engine result " + std::to_string(result) + ")");
    } else {
        checkSections(doc, findings);
        // Loading has moved the stream forward; without this the line check would miss what was
        // already read.
        std::rewind(file);
        checkLines(file, findings);
    }
    // The findings hold their own copies of names and texts, so the document can go before they
    // are printed.
    iniFree(doc);
    std::fclose(file);
    // Merges the two passes into file order; being stable, it keeps findings on the same line in
    // the order they were made.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    print(options, path, findings);
    return findings.empty() ? kExitOk : kExitFindings;
}
