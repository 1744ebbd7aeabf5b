// The text form of a document: headers, " = " lines, long values split
// into numbered parts, CR LF line ends.
#include "ini/ini_internal.h"
#include "ini/ini_memory.h"

#include <cstring>
#include <new>

namespace {

struct Writer {
    FILE* stream;
    IniDocument* doc;
    size_t used = 0;
    bool failed = false;
    char buffer[16384];
    // The section last looked at for keys in the split-part form, and
    // whether it holds one (see partKeyTaken).
    const IniSection* scannedSection = nullptr;
    bool sectionHasPartKeys = false;
};

void drain(Writer& w) {
    if (w.used && !w.failed && std::fwrite(w.buffer, 1, w.used, w.stream) != w.used) w.failed = true;
    iniKeepTextCopy(w.doc, w.buffer, w.used);
    w.used = 0;
}

void putBytes(Writer& w, const char* bytes, size_t count) {
    if (count <= sizeof w.buffer - w.used) {  // nearly always: one copy
        std::memcpy(w.buffer + w.used, bytes, count);
        w.used += count;
        return;
    }
    while (count) {
        if (w.used == sizeof w.buffer) drain(w);
        size_t room = sizeof w.buffer - w.used;
        size_t take = count < room ? count : room;
        std::memcpy(w.buffer + w.used, bytes, take);
        w.used += take;
        bytes += take;
        count -= take;
    }
}

// The one routine every line goes through: each LF becomes CR LF.
void writeText(Writer& w, const char* text, size_t length) {
    if (length == 1 && *text == '\n') return putBytes(w, "\r\n", 2);  // every line end
    while (length) {
        const char* lf = static_cast<const char*>(std::memchr(text, '\n', length));
        size_t run = lf ? static_cast<size_t>(lf - text) : length;
        putBytes(w, text, run);
        if (!lf) return;
        putBytes(w, "\r\n", 2);
        text += run + 1;
        length -= run + 1;
    }
}

// A bare part is read back trimmed and stripped of surrounding quotes, so
// its cut must not touch a blank or a quote: the cut moves back until it
// does not; 0 when no such place exists.
size_t safeBareCut(const char* rest, size_t piece) {
    auto fragile = [](char c) { return iniIsSpace(static_cast<unsigned char>(c)) || c == '"' || c == '\''; };
    for (size_t cut = piece; cut > 0; --cut)
        if (!fragile(rest[cut - 1]) && !fragile(rest[cut])) return cut;
    return 0;
}

// The length of the next part's piece of the value; *safe (when given)
// turns false when a bare value has to be cut where its parts would read
// differently.
size_t nextPiece(const IniDocument* doc, bool quoted, const char* rest, size_t remaining, size_t partLength,
                 bool* safe) {
    if (remaining < partLength) return remaining;
    size_t piece = partLength;
    if (doc->splitChar) {
        for (size_t i = piece; i > 0; --i) {
            if (static_cast<unsigned char>(rest[i - 1]) == static_cast<unsigned>(doc->splitChar & 0xFF)) {
                piece = i;
                break;
            }
        }
    }
    if (quoted || piece == remaining) return piece;
    size_t cut = safeBareCut(rest, piece);
    if (cut == 0 && safe) *safe = false;
    return cut ? cut : piece;
}

// How many parts the value is written in; 0 when one of them would not
// read back as written.
size_t partCount(const IniDocument* doc, bool quoted, const char* value, size_t valueLength, size_t partLength) {
    bool safe = true;
    size_t parts = 0;
    const char* rest = value;
    for (size_t remaining = valueLength; remaining > 0 && safe; ++parts) {
        size_t piece = nextPiece(doc, quoted, rest, remaining, partLength, &safe);
        rest += piece;
        remaining -= piece;
    }
    return safe ? parts : 0;
}

// The quote the document's reader takes off a value, which lets any bytes
// of a line through; 0 when it takes off none.
char strippedQuote(const IniDocument* doc) {
    if (doc->parseOptions & IniStripDoubleQuotes) return '"';
    if (doc->parseOptions & IniStripSingleQuotes) return '\'';
    return 0;
}

// Whether the document's reader takes `value`, standing bare on a line, as
// itself: it trims blanks at the edges, takes quotes off around it and
// drops an empty value unless empty values are kept.
bool bareLineHolds(const IniDocument* doc, const char* value, size_t length) {
    if (length == 0) return (doc->parseOptions & IniAllowEmptyValues) != 0;
    unsigned char first = static_cast<unsigned char>(value[0]), last = static_cast<unsigned char>(value[length - 1]);
    if (iniIsSpace(first) || iniIsSpace(last)) return false;
    if ((first != '"' && first != '\'') || length < 2 || last != first) return true;
    return !(doc->parseOptions & (first == '"' ? IniStripDoubleQuotes : IniStripSingleQuotes));
}

// Whether a bare value needs a quoted piece to read back as itself: no
// bare line holds it, and the reader takes some quote off. Out of line: the
// path of the usual line only calls it in sections that may need it.
[[gnu::noinline]] bool needsQuotedPiece(const IniDocument* doc, const char* value, size_t length) {
    return !bareLineHolds(doc, value, length) && strippedQuote(doc);
}

constexpr size_t kNoPiece = SIZE_MAX;

// The bare first part of a value that no bare line holds: its longest
// start, within `most` bytes, that a bare line holds. A value that begins
// with a blank can only start with an empty part, where the reader keeps
// one; kNoPiece when there is none.
size_t firstBarePiece(const IniDocument* doc, const char* value, size_t length, size_t most) {
    if (length == 0) return kNoPiece;
    if (iniIsSpace(static_cast<unsigned char>(value[0])))
        return (doc->parseOptions & IniAllowEmptyValues) ? 0 : kNoPiece;
    for (size_t piece = length < most ? length : most; piece > 0; --piece)
        if (bareLineHolds(doc, value, piece)) return piece;
    return kNoPiece;  // not reached: a single byte that is no blank is held
}

// Most pieces of a line are a few bytes long; a loop beats a call for them.
inline char* append(char* out, const char* bytes, size_t count) {
    if (count > 16) {
        std::memcpy(out, bytes, count);
        return out + count;
    }
    for (size_t i = 0; i < count; ++i) out[i] = bytes[i];
    return out + count;
}

// key[ Line0001] = ["]value["] and its line end, in the entry's quote.
// Only key and value can hold an LF; a line without one (nearly every
// line) is copied straight into the buffer, the others go through
// writeText, which turns each LF into CR LF.
void writeKeyLine(Writer& w, const IniEntry& entry, size_t keyLength, const char* number, size_t numberLength,
                  const char* separator, size_t separatorLength, const char* value, size_t valueLength) {
    char quote = static_cast<char>(entry.quote);
    size_t quoteLength = entry.quote ? 1 : 0;
    size_t total = keyLength + numberLength + separatorLength + valueLength + 2 * quoteLength + 2;
    if (total <= sizeof w.buffer - w.used && !std::memchr(entry.key, '\n', keyLength) &&
        !std::memchr(value, '\n', valueLength)) {
        char* out = w.buffer + w.used;
        out = append(out, entry.key, keyLength);
        out = append(out, number, numberLength);
        out = append(out, separator, separatorLength);
        out = append(out, &quote, quoteLength);
        out = append(out, value, valueLength);
        out = append(out, &quote, quoteLength);
        append(out, "\r\n", 2);
        w.used += total;
        return;
    }
    writeText(w, entry.key, keyLength);
    writeText(w, number, numberLength);
    writeText(w, separator, separatorLength);
    writeText(w, &quote, quoteLength);
    writeText(w, value, valueLength);
    writeText(w, &quote, quoteLength);
    writeText(w, "\n", 1);
}

// " Line" and the part number, as a split value's part keys end; returns
// its length (the buffer holds at least kPartSuffixSize bytes).
constexpr size_t kPartSuffixSize = 16;
size_t formatPartSuffix(char* out, int part) {
    return static_cast<size_t>(std::snprintf(out, kPartSuffixSize, " Line%04d", part));
}

// Whether a reader would join `next` into a split run before it.
bool looksLikeLaterPart(const IniEntry* next) {
    size_t stem;
    int32_t number = next ? iniPartNumber(next->key, &stem) : 0;
    return number != 0 && number != 1;
}

// Whether a key ends in " Line" and digits in any case of the letters, as
// every part key does: only such a key can equal one (both comparisons).
bool endsLikePartKey(const char* key) {
    size_t end = std::strlen(key), digits = end;
    while (digits > 0 && key[digits - 1] >= '0' && key[digits - 1] <= '9') --digits;
    if (digits == end || digits < 5) return false;
    const char* marker = key + digits - 5;
    for (size_t i = 0; i < 5; ++i)
        if (iniUpper(static_cast<unsigned char>(marker[i])) != static_cast<unsigned char>(" LINE"[i])) return false;
    return true;
}

bool holdsPartKeys(const IniSection* section) {
    for (size_t i = 0; i < section->entryCount; ++i)
        if (endsLikePartKey(section->entries[i].key)) return true;
    return false;
}

// Whether another key of the section reads as the key of one of the
// value's parts: a reader with unique names gives a repeated key the later
// line's value, so a hand-edited "Name Line0002" (or "NAME LINE0002" where
// case does not count) anywhere in the section would take the place of a
// part, or a part its place. Only a section that holds a key ending like a
// part key can hold such a key; it is looked for once per section.
// 1 when taken, 0 when not, -12 when memory runs out.
int32_t partKeyTaken(Writer& w, IniSection* section, const IniEntry& entry, size_t keyLength, size_t parts) {
    if (!w.doc->uniqueNames) return 0;
    if (w.scannedSection != section) {
        w.scannedSection = section;
        w.sectionHasPartKeys = holdsPartKeys(section);
    }
    if (!w.sectionHasPartKeys) return 0;
    char small[128];
    size_t size = keyLength + kPartSuffixSize;
    char* key = size <= sizeof small ? small : static_cast<char*>(iniAllocBytes(size));
    if (!key) return IniResultNoMemory;
    std::memcpy(key, entry.key, keyLength);
    int32_t taken = 0;
    for (int part = 1; static_cast<size_t>(part) <= parts && !taken; ++part) {
        formatPartSuffix(key + keyLength, part);
        taken = iniFindEntryPosition(section, w.doc->caseSensitive, key) != SIZE_MAX;
    }
    if (key != small) iniFreeBytes(key);
    return taken;
}

// Whether a reader takes the key's parts for parts of this value alone:
// parts of a key that holds " Line" itself are not recognised as parts,
// and an entry that looks like a later part joins the run before it.
bool partsReadApart(const IniEntry& entry, const IniEntry* next) {
    return !std::strstr(entry.key, " Line") && !looksLikeLaterPart(next);
}

// The value's pieces from `rest` on, as parts numbered from `firstPart`.
void writeParts(Writer& w, const IniEntry& entry, size_t keyLength, const char* separator, size_t separatorLength,
                int firstPart, const char* rest, size_t remaining, size_t partLength) {
    for (int part = firstPart; remaining > 0; ++part) {
        size_t piece = nextPiece(w.doc, entry.quote != 0, rest, remaining, partLength, nullptr);
        char number[kPartSuffixSize];
        size_t numberLength = formatPartSuffix(number, part);
        writeKeyLine(w, entry, keyLength, number, numberLength, separator, separatorLength, rest, piece);
        rest += piece;
        remaining -= piece;
    }
}

// A value too long for its line, as numbered parts. A value whose parts
// would not read back as written stays whole on one longer line: see
// partsReadApart, another key of the section may read as a part's key, and
// a bare value may offer no safe cut. Kept out of line, so that the path
// of the usual short line stays small.
[[gnu::noinline]] int32_t writeLongEntry(Writer& w, IniSection* section, const IniEntry& entry, const IniEntry* next,
                                       size_t keyLength, const char* separator, size_t separatorLength,
                                       size_t valueLength) {
    const IniDocument* doc = w.doc;
    bool whole = !partsReadApart(entry, next);
    long partLength = static_cast<long>(doc->lineWidth) - (entry.quote ? 14 : 12) - static_cast<long>(keyLength);
    if (!whole && partLength <= 0) return IniResultKeyTooLong;
    if (!whole) {
        size_t parts = partCount(doc, entry.quote != 0, entry.value, valueLength, static_cast<size_t>(partLength));
        int32_t taken = parts ? partKeyTaken(w, section, entry, keyLength, parts) : 0;
        if (taken < 0) return taken;
        whole = parts == 0 || taken;
    }
    if (whole) {
        writeKeyLine(w, entry, keyLength, "", 0, separator, separatorLength, entry.value, valueLength);
        return 0;
    }
    writeParts(w, entry, keyLength, separator, separatorLength, 1, entry.value, valueLength,
               static_cast<size_t>(partLength));
    return 0;
}

// A bare value that no bare line holds: a blank at an edge, quotes around
// it, or empty where the reader drops empty values. Joined parts make such
// values (a bare part, then a quoted one with a blank at its edge; bare
// parts that begin and end with a quote between them), and they are written
// the same way: a bare first part, so that the joined value stays bare,
// then the rest in the quotes the reader takes off, which keep every byte. The parts keep
// within the width where the key leaves room for quoted text, and go past
// it rather than lose a byte. Where parts would not read back as this
// value's own, the value is written whole in quotes: every byte stays, only
// its mark as bare is lost.
[[gnu::noinline]] int32_t writeUnheldBareEntry(Writer& w, IniSection* section, const IniEntry& entry,
                                             const IniEntry* next, size_t keyLength, const char* separator,
                                             size_t separatorLength, size_t valueLength, bool fits) {
    const IniDocument* doc = w.doc;
    IniEntry quoted = entry;
    quoted.quote = strippedQuote(doc);
    bool apart = partsReadApart(entry, next);
    long bareLength = static_cast<long>(doc->lineWidth) - 12 - static_cast<long>(keyLength);
    if (!fits && apart && bareLength <= 0) return IniResultKeyTooLong;  // as for any bare value too long
    bool bounded = doc->lineWidth != -1 && bareLength > 2;               // room for a quoted piece
    size_t firstMost = bounded ? static_cast<size_t>(bareLength) : SIZE_MAX;
    size_t restMost = bounded ? static_cast<size_t>(bareLength - 2) : SIZE_MAX;
    size_t first = apart ? firstBarePiece(doc, entry.value, valueLength, firstMost) : kNoPiece;
    size_t parts = 0;
    if (first != kNoPiece) parts = 1 + partCount(doc, true, entry.value + first, valueLength - first, restMost);
    int32_t taken = parts ? partKeyTaken(w, section, entry, keyLength, parts) : 0;
    if (taken < 0) return taken;
    if (parts == 0 || taken) {
        writeKeyLine(w, quoted, keyLength, "", 0, separator, separatorLength, entry.value, valueLength);
        return 0;
    }
    char number[kPartSuffixSize];
    size_t numberLength = formatPartSuffix(number, 1);
    writeKeyLine(w, entry, keyLength, number, numberLength, separator, separatorLength, entry.value, first);
    writeParts(w, quoted, keyLength, separator, separatorLength, 2, entry.value + first, valueLength - first,
               restMost);
    return 0;
}

// kLooksAtBare: whether the section may hold a bare value that no bare
// line holds (see writeEntries).
template <bool kLooksAtBare>
int32_t writeEntry(Writer& w, IniSection* section, const IniEntry& entry, const IniEntry* next) {
    const IniDocument* doc = w.doc;
    const char* separator = (doc->writeOptions & IniSpacedEquals) ? " = " : "=";
    size_t separatorLength = std::strlen(separator);
    size_t keyLength = std::strlen(entry.key);
    size_t valueLength = std::strlen(entry.value);
    size_t lineLength = keyLength + separatorLength + valueLength + (entry.quote ? 2 : 0);
    bool fits = doc->lineWidth == -1 || (doc->lineWidth >= 0 && lineLength <= static_cast<size_t>(doc->lineWidth));
    if (kLooksAtBare && !entry.quote && needsQuotedPiece(doc, entry.value, valueLength))
        return writeUnheldBareEntry(w, section, entry, next, keyLength, separator, separatorLength, valueLength, fits);
    if (!fits) return writeLongEntry(w, section, entry, next, keyLength, separator, separatorLength, valueLength);
    writeKeyLine(w, entry, keyLength, "", 0, separator, separatorLength, entry.value, valueLength);
    return 0;
}

bool isNullSection(const IniSection* section) { return std::strcmp(section->name, "(null)") == 0; }

// Only the leading "(null)" section of keys that had no header goes out
// without one. A "(null)" section read from a header line, or put after
// other sections, keeps its header: headerless keys there would join the
// section before them, or be dropped, when the file is read again.
bool writesWithoutHeader(const IniDocument* doc, size_t index) {
    const IniSection* section = doc->sections[index];
    return index == 0 && section->originLine < 0 && isNullSection(section);
}

// A later entry of the same key (joined split parts can make one) is never
// what a lookup finds, but it would replace the first when the file is
// read again; it is left out.
// Only a join makes such a repeat (the parser and puts keep keys unique),
// so only sections that may have had parts are looked at.
bool isWritten(IniDocument* doc, size_t section, size_t entry) {
    IniSection* s = doc->sections[section];
    if (!doc->uniqueNames || !s->mayHaveParts) return true;
    const IniEntry& e = s->entries[entry];
    return iniFindEntryHashed(s, doc->caseSensitive, e.key, e.keyHash) == entry;
}

// The first entry from `from` on that is written (entryCount if none).
size_t nextWritten(IniDocument* doc, size_t section, size_t from) {
    while (from < doc->sections[section]->entryCount && !isWritten(doc, section, from)) ++from;
    return from;
}

// The section's entries, each looked at once, as the one after the last
// written. Only joined parts, or a value a caller stored, can be bare and
// held by no bare line: sections in which the parser saw no key like a
// part's and no caller stored take the loop without that look at every
// bare value, which shows on large writes.
template <bool kLooksAtBare>
int32_t writeEntries(Writer& w, size_t sectionIndex) {
    IniSection* section = w.doc->sections[sectionIndex];
    size_t count = section->entryCount;
    int32_t result = 0;
    for (size_t e = nextWritten(w.doc, sectionIndex, 0); e < count && result == 0;) {
        size_t next = nextWritten(w.doc, sectionIndex, e + 1);
        result = writeEntry<kLooksAtBare>(w, section, section->entries[e],
                                          next < count ? &section->entries[next] : nullptr);
        e = next;
    }
    return result;
}

// A headerless first key that begins with the bytes of a byte order mark
// would lose them to the next reader (UTF-8), or make it refuse the file
// (UTF-16); a UTF-8 mark in front keeps them as they are.
bool startsWithMarkBytes(const IniDocument* doc) {
    if (doc->sectionCount == 0 || !writesWithoutHeader(doc, 0) || doc->sections[0]->entryCount == 0) return false;
    const char* key = doc->sections[0]->entries[0].key;
    return std::strncmp(key, "\xEF\xBB\xBF", 3) == 0 || std::strncmp(key, "\xFE\xFF", 2) == 0 ||
           std::strncmp(key, "\xFF\xFE", 2) == 0;
}

}  // namespace

bool iniIsStorableSectionName(const char* name) {
    if (!name || !*name) return false;
    size_t length = std::strlen(name);
    if (iniIsSpace(static_cast<unsigned char>(name[0])) || iniIsSpace(static_cast<unsigned char>(name[length - 1])))
        return false;
    return std::strpbrk(name, "]\r\n") == nullptr;
}

int32_t iniWriteStream(IniDocument* doc, FILE* stream) {
    if (!doc || !stream) return IniResultWriteFailed;
    void* block = iniAllocBytes(sizeof(Writer));
    if (!block) return IniResultNoMemory;
    Writer* w = new (block) Writer;
    w->stream = stream;
    w->doc = doc;
    doc->textCopySize = 0;
    bool separate = (doc->writeOptions & IniSeparateNewSections) != 0;
    if ((doc->writeOptions & IniWriteByteOrderMark) || startsWithMarkBytes(doc)) putBytes(*w, "\xEF\xBB\xBF", 3);
    int32_t result = 0;
    for (size_t i = 0; i < doc->sectionCount && result == 0; ++i) {
        IniSection* section = doc->sections[i];
        if (separate && i > 0 && section->originLine == -1 && doc->sections[i - 1]->originLine >= 0)
            writeText(*w, "\n", 1);
        if (!writesWithoutHeader(doc, i)) {
            writeText(*w, "[", 1);
            writeText(*w, section->name, std::strlen(section->name));
            writeText(*w, "]\n", 2);
        }
        bool mayHoldUnheldBare = section->mayHaveParts || section->ownsTexts;
        result = mayHoldUnheldBare ? writeEntries<true>(*w, i) : writeEntries<false>(*w, i);
        bool last = i + 1 == doc->sectionCount;
        if (!last && !(separate && (section->originLine >= 0 || isNullSection(section)))) writeText(*w, "\n", 1);
        if (w->failed) result = IniResultWriteFailed;
    }
    if (result == 0) {
        drain(*w);
        if (w->failed || std::fflush(stream) != 0) result = IniResultWriteFailed;
    }
    iniFreeBytes(block);
    return result;
}
