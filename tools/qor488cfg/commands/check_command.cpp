// check: what an administrator needs to know after editing gpib.ini by
// hand, read with the library's own engine, key tables and text forms.
#include "check/check_findings.h"
#include "commands/commands.h"
#include "core/output.h"
#include "os/tool_os.h"

#include "records/board_record.h"
#include "store/gpib_ini_location.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// n when `name` is PREFIX followed by a decimal number in low..high.
bool numberedName(const char* name, const char* prefix, long low, long high, long& n) {
    size_t length = std::strlen(prefix);
    // A bare prefix, such as GPIB with no number, is refused too.
    if (std::strncmp(name, prefix, length) != 0 || name[length] == 0) return false;
    char* end = nullptr;
    n = std::strtol(name + length, &end, 10);
    // The number must run to the end of the name, so GPIB5x fails. The minus sign is refused by
    // itself because -0 would otherwise give 0 and pass the range. A number too large for long is
    // clamped by strtol and fails the upper bound. Use n only when this returns true.
    return *end == 0 && name[length] != '-' && n >= low && n <= high;
}

// Checks one section against its key table. Bad values get a finding each at the line of their
// entry, while missing keys are gathered into a single finding at the section's line, since one of
// them is enough to make the library report the section as absent.
void checkKeys(IniDocument* doc, IniSection* section, const SectionKeys& keys, Findings& findings) {
    std::string missing;
    auto lacks = [&](const char* key) { missing += (missing.empty() ? "" : ", ") + std::string(key); };
    for (size_t i = 0; i < keys.fieldCount; ++i) {
        const FieldKey& field = *keys.fields[i];
        IniEntry* entry = iniFindEntry(section, doc->caseSensitive, field.key);
        const char* value = nullptr;
        // The entry supplies the line number and iniGetString the value; a key that fails either
        // way counts as missing.
        if (!entry || iniGetString(doc, section->name, field.key, &value) != 1) {
            lacks(field.key);
            continue;
        }
        // The value is cut to kReadLimit before it is judged, so the verdict is about that part
        // and not about the text beyond it.
        std::string problem = valueProblem(field, std::string(value).substr(0, kReadLimit));
        if (!problem.empty()) findings.push_back({entry->originLine, section->name, field.key, problem});
    }
    // The first text key (the name) is required; the others are optional.
    for (size_t i = 0; i < keys.textCount; ++i) {
        const TextKey& key = keys.texts[i];
        IniEntry* entry = iniFindEntry(section, doc->caseSensitive, key.key);
        const char* value = nullptr;
        if (!entry || iniGetString(doc, section->name, key.key, &value) != 1) {
            // Only index 0, the name, is reported when missing, so the order of the text key table
            // matters here.
            if (i == 0) lacks(key.key);
            continue;
        }
        // A text of exactly the limit still fits; one character more is reported.
        if (std::strlen(value) > key.limit)
            findings.push_back({entry->originLine, section->name, key.key,
                                "longer than " + std::to_string(key.limit) + " characters; it reads cut short"});
    }
    if (!missing.empty())
        findings.push_back({section->originLine, section->name, "",
                            "lacks " + missing + ": the library reports the section as absent"});
}

// A network board is read only with the address it is reached at.
void checkNetworkAddress(IniDocument* doc, IniSection* section, Findings& findings) {
    const char* value = nullptr;
    // Both start at 0, so a type key that is missing or unreadable does not by itself make the
    // board a network board.
    uint8_t types[2] = {};
    const char* keys[2] = {"BoardType", "CompatibleType"};
    for (int i = 0; i < 2; ++i)
        if (iniGetString(doc, section->name, keys[i], &value) == 1)
            types[i] = static_cast<uint8_t>(readTextForm(TextForm::HexByte, std::string(value).substr(0, kReadLimit).c_str()));
    // One network type of the two is enough, the same test getBoardKey uses for the text keys.
    if (!isNetworkBoardType(types[0]) && !isNetworkBoardType(types[1])) return;
    // It is the presence of either key that counts; the value is not looked at here.
    if (iniFindEntry(section, doc->caseSensitive, "URL") || iniFindEntry(section, doc->caseSensitive, "IPAddress"))
        return;
    findings.push_back({section->originLine, section->name, "",
                        "a network board (BoardType or CompatibleType 0xD0 or 0xD9) without URL or IPAddress: the "
                        "library reports the section as absent"});
}

// The search by name walks [DEV1] to [DEV32] and compares the stored name
// with the upper-cased name asked for.
void checkDeviceNames(IniDocument* doc, Findings& findings) {
    // Holds the names met so far with their numbers, in rising order.
    std::vector<std::pair<std::string, long>> seen;
    for (long n = 1; n <= 32; ++n) {
        std::string name = "DEV" + std::to_string(n);
        IniSection* section = iniFindSection(doc, name.c_str());
        IniEntry* entry = section ? iniFindEntry(section, doc->caseSensitive, "DeviceName") : nullptr;
        const char* value = nullptr;
        // A missing section or name is simply skipped here; checkKeys reports a missing name for
        // the sections that exist.
        if (!entry || iniGetString(doc, name.c_str(), "DeviceName", &value) != 1) continue;
        std::string stored = std::string(value).substr(0, kReadLimit);
        // The first match is the lowest number, the one a search reaches first. If DEV2, DEV5 and
        // DEV9 share a name, the findings for DEV5 and DEV9 both point to DEV2.
        for (const auto& [earlier, number] : seen)
            if (earlier == stored) {
                findings.push_back({entry->originLine, name, "DeviceName",
                                    "\"" + stored + "\" is also the name of [DEV" + std::to_string(number) +
                                        "]: a search by name finds [DEV" + std::to_string(number) + "] only"});
                break;
            }
        seen.emplace_back(stored, n);
        // The comparison is exact: a stored "Dmm" is never equal to the "DMM" that is searched
        // for.
        if (stored.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos)
            findings.push_back({entry->originLine, name, "DeviceName",
                                "\"" + stored + "\" holds lower-case letters: a search by name upper-cases the "
                                "name it is given, so it never finds this device"});
    }
}

// Sorts the sections by name and runs the checks for their kind; sections with other names or
// numbers out of range, such as GPIB100, are left alone.
void checkSections(IniDocument* doc, Findings& findings) {
    for (size_t i = 0; i < doc->sectionCount; ++i) {
        IniSection* section = doc->sections[i];
        long n;
        // The prefix has to match from the first character, so BACKUPGPIB3 does not pass as a GPIB
        // section and reaches the next branch.
        if (numberedName(section->name, "GPIB", 0, 99, n)) {
            checkKeys(doc, section, boardSectionKeys(), findings);
            checkNetworkAddress(doc, section, findings);
            // Twins are looked for in one direction only: a backup without its working section
            // gives no finding.
            std::string twin = "BACKUPGPIB" + std::to_string(n);
            if (!iniFindSection(doc, twin.c_str()))
                findings.push_back({section->originLine, section->name, "", "has no [" + twin + "] twin"});
        } else if (numberedName(section->name, "BACKUPGPIB", 0, 99, n)) {
            checkKeys(doc, section, boardSectionKeys(), findings);
            checkNetworkAddress(doc, section, findings);
        } else if (numberedName(section->name, "DEV", 1, 32, n)) {
            checkKeys(doc, section, deviceSectionKeys(), findings);
        }
    }
    // Names are compared across devices, so this runs once for the document and not for each
    // section.
    checkDeviceNames(doc, findings);
}

void print(const Options& options, const std::string& path, const Findings& findings) {
    if (options.json) {
        std::string list;
        for (const Finding& f : findings)
            list += std::string(list.empty() ? "" : ",\n  ") + "{\"line\": " + std::to_string(f.line) +
                    ", \"section\": " + jsonString(f.section) + ", \"key\": " + jsonString(f.key) +
                    ", \"problem\": " + jsonString(f.problem) + "}";
        // The list is printed even when it is empty, so a reader of the JSON always gets the same
        // shape.
        std::printf("{\"schema\": %d, \"file\": %s, \"findings\": [%s]}\n", kJsonSchema, jsonString(path).c_str(),
                    list.c_str());
        return;
    }
    for (const Finding& f : findings) {
        std::string where = f.section.empty() ? "" : "[" + f.section + "]" + (f.key.empty() ? "" : " " + f.key) + ": ";
        std::string line = f.line > 0 ? std::to_string(f.line) + ":" : "";
        std::printf("%s:%s %s%s\n", path.c_str(), line.c_str(), where.c_str(), f.problem.c_str());
    }
    if (findings.empty())
        std::printf("%s: no findings\n", path.c_str());
    else
        std::printf("%zu finding%s\n", findings.size(), findings.size() == 1 ? "" : "s");
}

}  // namespace

// The library argument is unnamed because the file is read through the engine directly, without
// the configuration lock.
int checkFile(Library&, const Options& options) {
    std::string path = options.file;
    if (path.empty()) {
        char file[kMaxConfigPath + 1];
        if (!configurationFile(file)) return usageError("no application-data folder; give the FILE to check");
        path = file;
    }
    Findings findings;
    if (!osPathFacts(path).exists) return fail(kExitNoFile, "cannot read " + path + ": no such file");
    // When the placement check says to stop, its findings are the whole report and the file is not
    // opened.
    if (!checkPlacement(path, findings)) {
        print(options, path, findings);
        return kExitFindings;
    }
    std::string error;
    FILE* file = osOpenRegularFile(path, error);
    if (!file) return fail(kExitNoFile, "cannot read " + path + ": " + error);
    IniDocument* doc = iniCreate();
    int32_t result = doc ? iniLoadStream(doc, file) : IniResultNoMemory;
    // A refused encoding is kept as a finding and goes on to the common end below, but the
    // sections and layout are not checked, as nothing was loaded to compare.
    if (result == IniResultRefusedEncoding) {
        findings.push_back({1, "", "", "UTF-16 or UTF-32 text: the library replaces such a file with its defaults"});
    } else if (result != 0) {
        // This branch returns early, so it has to release the document and the file itself.
        iniFree(doc);
        std::fclose(file);
        return fail(kExitLibraryError, "cannot parse " + path + " (engine result " + std::to_string(result) + ")");
    } else {
        checkSections(doc, findings);
        // Loading left the position at the end, and checkLayout needs the text from the start.
        std::rewind(file);
        checkLayout(file, doc, findings);
    }
    // The document is freed only after checkLayout, which still uses it; the findings hold what
    // they need for printing.
    iniFree(doc);
    std::fclose(file);
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    print(options, path, findings);
    return findings.empty() ? kExitOk : kExitFindings;
}
