// The lines of the file as written, set against what the library's parser
// made of them: whatever the parser merges, replaces, joins or passes over
// without a word.
#include "check/check_findings.h"

#include <unordered_map>

namespace {

struct KeyLine {
    std::string key;
    int32_t line;
};

// A name as the parser compares names (ASCII case folded), so that a
// lookup among a large file's sections or keys is a hash, not a walk.
std::string folded(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The first line of each key is kept beside the parsed section's entries,
// which already hold every key once, as the parser merged them: a large
// file's keys then cost four bytes each. Key lines the document holds no
// entry for (parts of split values) are kept by name.
struct SectionLines {
    std::string name;  // as its first header wrote it
    int32_t firstLine;
    IniSection* parsed;
    std::vector<int32_t> entryLines;  // by entry position: its first key line, or -1
    size_t hint = 0;  // the entry after the last one found: lines mostly come in the stored order
    std::unordered_map<std::string, int32_t> otherKeyLines;  // folded key: its first line
    std::vector<KeyLine> joined;  // runs of split parts: the key they join into, the line of part 1
};

// A run of split parts as the reader joins it: part 1, then every part
// right after it whose number is not 1.
struct PartRun {
    bool open = false;
    std::string stem;
    std::string firstKey;
    int32_t firstLine = 0;
    int32_t parts = 0;
};

class LayoutCheck {
public:
    LayoutCheck(IniDocument* doc, Findings& findings) : doc_(doc), findings_(findings) {}

    void header(const std::string& name, int32_t line) {
        closeRun();
        auto [found, added] = sectionIndex_.try_emplace(folded(name), sections_.size());
        if (!added) {
            add(line, "", "",
                "[" + name + "] appears again (first at line " + std::to_string(sections_[found->second].firstLine) +
                    "): the library reads both as one section, and a key given in both "
                    "takes the value of the later line");
            current_ = static_cast<int>(found->second);
            return;
        }
        sections_.push_back({name, line, iniFindSection(doc_, name.c_str()), {}, 0, {}, {}});
        current_ = static_cast<int>(sections_.size()) - 1;
    }

    void key(const std::string& key, int32_t line, int32_t partNumber, const std::string& stem) {
        if (current_ < 0) {
            add(line, "", key, "comes before the first section header: the library ignores it");
            return;
        }
        SectionLines& section = sections_[current_];
        int32_t& first = firstLineSlot(section, key);
        if (first >= 0)
            add(line, section.name, key,
                "appears again in the section (first at line " + std::to_string(first) + "): " + winner(section, key));
        else
            first = line;
        part(key, line, partNumber, stem);
    }

    void brokenHeader(int32_t line) {
        std::string joins = current_ < 0 ? "the keys below it are ignored"
                                         : "the keys below it join [" + sections_[current_].name + "]";
        add(line, "", "",
            "a section header without its closing bracket, or with an empty name: the library "
            "skips the line, and " +
                joins);
    }

    // Split parts joined into a key that the section also sets plainly:
    // the section then holds the key twice, and the first is read.
    void finish() {
        closeRun();
        for (SectionLines& section : sections_)
            for (const KeyLine& run : section.joined) {
                int32_t plain = firstLineOf(section, run.key);
                if (plain < 0) continue;
                int32_t first = std::min(plain, run.line);
                add(run.line, section.name, run.key,
                    "the split parts from this line join into " + run.key + ", which line " +
                        std::to_string(plain) +
                        " also sets: the library reads the one that comes "
                        "first (line " +
                        std::to_string(first) + ")");
            }
        // Comments are no part of the document the library keeps, so the
        // next commit writes the file without them.
        if (comments_ > 0)
            findings_.push_back({0, "", "",
                                 std::to_string(comments_) + " comment line" + (comments_ == 1 ? "" : "s") +
                                     " will be lost at the next commit: the library keeps no comments",
                                 false});
    }

    void comment() { ++comments_; }

private:
    // What the parser merged, dropped or joined: a commit writes it as
    // the library read it, not as the line says.
    void add(int32_t line, const std::string& section, const std::string& key, const std::string& problem) {
        findings_.push_back({line, section, key, problem, true});
    }

    // The position of `key` among the parsed section's entries, or SIZE_MAX.
    size_t entryOf(SectionLines& section, const std::string& key) {
        if (!section.parsed) return SIZE_MAX;
        size_t at = iniFindEntryFrom(section.parsed, doc_->caseSensitive, key.c_str(), section.hint);
        if (at != SIZE_MAX) section.hint = at + 1;
        return at;
    }

    // Where the first line of `key` in `section` is kept (-1: none yet),
    // made when the section has not had the key.
    int32_t& firstLineSlot(SectionLines& section, const std::string& key) {
        size_t at = entryOf(section, key);
        if (at == SIZE_MAX) return section.otherKeyLines.try_emplace(folded(key), -1).first->second;
        if (section.entryLines.empty()) section.entryLines.assign(section.parsed->entryCount, -1);
        return section.entryLines[at];
    }

    int32_t firstLineOf(SectionLines& section, const std::string& key) {
        size_t at = entryOf(section, key);
        if (at != SIZE_MAX) return section.entryLines.empty() ? -1 : section.entryLines[at];
        auto found = section.otherKeyLines.find(folded(key));
        return found == section.otherKeyLines.end() ? -1 : found->second;
    }

    // Which line's value the library kept, from the parsed document.
    std::string winner(const SectionLines& section, const std::string& key) {
        IniEntry* entry = iniFindEntry(iniFindSection(doc_, section.name.c_str()), doc_->caseSensitive, key.c_str());
        if (!entry || entry->originLine <= 0) return "the value of the later line replaces the earlier one";
        return "the library keeps one " + key + ", with the value of line " + std::to_string(entry->originLine);
    }

    void part(const std::string& key, int32_t line, int32_t number, const std::string& stem) {
        if (number == 0) {
            closeRun();
            return;
        }
        const std::string& section = sections_[current_].name;
        if (number == 1) {
            closeRun();
            run_ = {true, stem, key, line, 1};
            sections_[current_].joined.push_back({stem, line});
            return;
        }
        if (!run_.open) {
            add(line, section, key,
                "looks like a part of a split value, but no part 1 comes right before it: the "
                "library keeps it as a key of this name, which nothing reads");
            return;
        }
        ++run_.parts;
        // The writer numbers the parts of one key 1, 2, 3...; anything else
        // was typed, and the reader joins it all the same.
        if (iniCompareNames(stem.c_str(), run_.stem.c_str()) != 0 || number != run_.parts)
            add(line, section, key,
                "the reader takes it for part " + std::to_string(run_.parts) + " of " + run_.stem +
                    " (parts begin at line " + std::to_string(run_.firstLine) + ") and joins its value onto that one");
    }

    void closeRun() {
        if (run_.open && run_.parts == 1)
            add(run_.firstLine, sections_[current_].name, run_.firstKey,
                "a key ending in \" Line\" and the number 1 is read as " + run_.stem +
                    ": the reader joins \"KEY LineNNNN\" parts into one value of KEY");
        run_ = {};
    }

    IniDocument* doc_;
    Findings& findings_;
    std::vector<SectionLines> sections_;
    std::unordered_map<std::string, size_t> sectionIndex_;  // folded name: its place in sections_
    int current_ = -1;
    int32_t comments_ = 0;
    PartRun run_;
};

struct Observation {
    LayoutCheck& check;
    Findings& findings;
};

void observeLine(const IniObservedLine& line, void* context) {
    Observation& seen = *static_cast<Observation*>(context);
    std::string name(line.name ? line.name : "", line.nameLength);
    if (line.kind == IniObservedKind::Header)
        seen.check.header(name, line.number);
    else if (line.kind == IniObservedKind::Key)
        seen.check.key(name, line.number, line.partNumber, name.substr(0, line.stemLength));
    else if (line.lead == '[')
        seen.check.brokenHeader(line.number);
    else if (line.lead == ';')
        seen.check.comment();
    else if (line.lead)
        seen.findings.push_back(
            {line.number, "", "", "skipped: not a section, a KEY=VALUE line or a ; comment", true});
}

}  // namespace

int32_t checkLayout(FILE* file, IniDocument* doc, Findings& findings) {
    LayoutCheck check(doc, findings);
    Observation seen{check, findings};
    int32_t result = iniObserveLines(file, doc->parseOptions, observeLine, &seen);
    check.finish();
    return result;
}

