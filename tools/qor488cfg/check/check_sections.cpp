// The numbered sections as the library reads them: the keys each needs,
// the values it would read differently, twins and device names.
#include "check/check_findings.h"
#include "core/record_keys.h"
#include "core/record_readback.h"
#include "core/section_text.h"

#include "records/board_record.h"

#include <cstring>

namespace {

// Keys that are absent gather in one string, so a section gets at most one "lacks" finding however
// many are gone. Findings about a value are pushed during the loops, one for each key concerned,
// and so come before it.
void checkKeys(IniDocument* doc, IniSection* section, const SectionKeys& keys, Findings& findings) {
    std::string missing;
    auto lacks = [&](const char* key) { missing += (missing.empty() ? "" : ", ") + std::string(key); };
    for (size_t i = 0; i < keys.fieldCount; ++i) {
        const FieldKey& field = *keys.fields[i];
        IniEntry* entry = iniFindEntry(section, doc->caseSensitive, field.key);
        const char* value = nullptr;
        // The entry supplies the line number and iniGetString the value. A key that fails either
        // lookup counts as lacking, and its value is not judged.
        if (!entry || iniGetString(doc, section->name, field.key, &value) != 1) {
            lacks(field.key);
            continue;
        }
        // Only the first kReadLimit characters are judged; what follows them cannot cause or
        // prevent a finding.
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
        // The whole value is measured here, without the kReadLimit cut. With a limit of 7, a value
        // of 7 characters passes and one of 8 is reported.
        if (std::strlen(value) > key.limit)
            findings.push_back({entry->originLine, section->name, key.key,
                                "longer than " + std::to_string(key.limit) + " characters; it reads cut short"});
    }
    // This finding has no entry to point at, so it carries the section's own line and an empty
    // key.
    if (!missing.empty())
        findings.push_back({section->originLine, section->name, "",
                            "lacks " + missing + ": the library reports the section as absent"});
}

// A board type key as the reader reads it (0 when missing).
uint8_t boardTypeKey(IniDocument* doc, IniSection* section, const char* key) {
    const char* value = nullptr;
    if (iniGetString(doc, section->name, key, &value) != 1) return 0;
    // The cast keeps the low eight bits of what readTextForm gives for the cut text.
    return static_cast<uint8_t>(readTextForm(TextForm::HexByte, std::string(value).substr(0, kReadLimit).c_str()));
}

// A network board is read only with the address it is reached at.
void checkNetworkAddress(IniDocument* doc, IniSection* section, Findings& findings) {
    // Either key naming a network type is enough to go on to the address test; the function leaves
    // early only when neither does.
    if (!isNetworkBoardType(boardTypeKey(doc, section, "BoardType")) &&
        !isNetworkBoardType(boardTypeKey(doc, section, "CompatibleType")))
        return;
    // One of the two keys is enough, and only its presence counts: the value is not looked at
    // here.
    if (iniFindEntry(section, doc->caseSensitive, "URL") || iniFindEntry(section, doc->caseSensitive, "IPAddress"))
        return;
    findings.push_back({section->originLine, section->name, "",
                        "a network board (BoardType or CompatibleType " + networkBoardTypesText("or") +
                            ") without URL or IPAddress: the library reports the section as absent"});
}

// The search by name walks [DEV1] to [DEV32] and compares the stored name
// with the upper-cased name asked for.
void checkDeviceNames(IniDocument* doc, Findings& findings) {
    // Names met so far with their numbers, in ascending order of number, so that the first match
    // below is the lowest number holding the name.
    std::vector<std::pair<std::string, long>> seen;
    for (long n = 1; n <= kLastDeviceTemplate; ++n) {
        std::string name = sectionText(SectionKind::Device, static_cast<unsigned>(n));
        IniSection* section = iniFindSection(doc, name.c_str());
        IniEntry* entry = section ? iniFindEntry(section, doc->caseSensitive, "DeviceName") : nullptr;
        const char* value = nullptr;
        // A missing section or a missing name ends up here too, because entry is then null; such a
        // device is not remembered.
        if (!entry || iniGetString(doc, name.c_str(), "DeviceName", &value) != 1) continue;
        std::string stored = std::string(value).substr(0, kReadLimit);
        // The comparison is exact, case included. If devices 2, 5 and 9 share a name, 5 and 9 are
        // both reported against 2, since the loop stops at the first match.
        for (const auto& [earlier, number] : seen)
            if (earlier == stored) {
                findings.push_back({entry->originLine, name, "DeviceName",
                                    "\"" + stored + "\" is also the name of " + bracketed(SectionKind::Device, static_cast<unsigned>(number)) +
                                        ": a search by name finds " + bracketed(SectionKind::Device, static_cast<unsigned>(number)) +
                                        " only"});
                break;
            }
        // A repeated name is stored as well, which changes nothing: the earlier entry is always
        // matched first.
        seen.emplace_back(stored, n);
        if (stored.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos)
            findings.push_back({entry->originLine, name, "DeviceName",
                                "\"" + stored + "\" holds lower-case letters: a search by name upper-cases the "
                                "name it is given, so it never finds this device"});
    }
}

}  // namespace

// Goes through the sections in the document's order and appends to findings. Device sections get
// the key check only; board sections also get the network address and twin checks.
void checkSections(IniDocument* doc, Findings& findings) {
    for (size_t i = 0; i < doc->sectionCount; ++i) {
        IniSection* section = doc->sections[i];
        SectionKind kind;
        long n;
        // kind and n are used only once readSectionName has returned true; sections it does not
        // recognise are passed over.
        if (!readSectionName(section->name, kind, n)) continue;
        if (kind == SectionKind::Device) {
            // [DEV0] is no template the library reads.
            if (n >= 1) checkKeys(doc, section, deviceSectionKeys(), findings);
            continue;
        }
        checkKeys(doc, section, boardSectionKeys(), findings);
        checkNetworkAddress(doc, section, findings);
        bool working = kind == SectionKind::Board;
        // The twin has the same number and the other kind: a working board looks for its backup, a
        // backup for its working board.
        std::string twin = sectionText(working ? SectionKind::BackupBoard : SectionKind::Board, static_cast<unsigned>(n));
        if (iniFindSection(doc, twin.c_str())) continue;
        // Only a backup is excused by the "none" type. A working section of that type without a
        // backup is still reported.
        if (!working && boardTypeKey(doc, section, "BoardType") == kBoardTypeNone) continue;
        if (working)
            findings.push_back({section->originLine, section->name, "", "has no [" + twin + "] twin"});
        else
            findings.push_back({section->originLine, section->name, "",
                                "[" + twin + "] is missing: the backup is kept, but drivers read board " +
                                    std::to_string(n) + " as absent (qor488cfg restore board " +
                                    std::to_string(n) + " puts it back)"});
    }
    // Names are compared across sections, so this runs once after the loop, and its findings
    // follow all the others whatever their line numbers.
    checkDeviceNames(doc, findings);
}

