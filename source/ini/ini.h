// The INI engine: an in-memory document of ordered sections and entries,
// its parser, value access with escaping, and the writer with safe replace.
// Procedural by design: plain records, free functions, integer results,
// no exceptions leave any function.
#ifndef QOR488CONFIG_INI_H
#define QOR488CONFIG_INI_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Parser option bits (IniDocument::parseOptions).
enum : uint32_t {
    IniAllowEmptyValues = 1,
    IniStripDoubleQuotes = 2,
    IniStripSingleQuotes = 4,
    IniLenientSyntax = 8,
};

// Writer option bits (IniDocument::writeOptions).
enum : uint32_t {
    IniWriteByteOrderMark = 1,
    IniSafeReplace = 2,
    IniNumberedTempName = 4,
    IniSpacedEquals = 8,
    IniSeparateNewSections = 16,
    IniFlushToDisk = 32,
};

// Result codes shared by every engine operation.
enum : int32_t {
    IniResultKeyTooLong = -2,
    IniResultRefusedEncoding = -3,
    IniResultTempCreateFailed = -5,
    IniResultEmptyName = -6,
    IniResultTooLarge = -27,  // the text is longer than the save's bound
    IniResultNoMemory = -12,
    IniResultTargetFailed = -13,
    IniResultNoPath = -22,
    IniResultWriteFailed = -28,
    IniResultReadError = -5002,
    IniResultNoTempName = -5003,
    IniResultOpenOutputFailed = -5004,
    // The target holds the new text, but its folder could not be synced:
    // a power cut may still bring the old text back.
    IniResultNotDurable = -5005,
};

struct IniNameIndex;
struct IniArena;

struct IniEntry {
    char* key;
    char* value;
    int32_t originLine;
    int32_t quote;
    // Private: the key's hash as case-insensitive lookups see it (a filter
    // for both modes); and whether key and value were allocated on their own
    // (by a put) rather than carved from the document's arena (by the parser).
    uint32_t keyHash;
    uint8_t ownsKey;
    uint8_t ownsValue;
};

struct IniSection {
    char* name;
    IniEntry* entries;
    size_t entryCount;
    size_t entryCapacity;
    int32_t originLine;
    // Private: the name's hash; lookup index over the entries, built once a
    // section is large; whether the parser saw a key that may be a split
    // part; which parts were carved from the document's arena by the
    // parser; whether any entry holds a key or value of its own (a put's).
    uint32_t nameHash;
    IniNameIndex* index;
    uint8_t ownsName;
    uint8_t mayHaveParts;
    uint8_t recordInArena;
    uint8_t entriesInArena;
    uint8_t ownsTexts;
};

struct IniDocument {
    IniSection** sections;
    size_t sectionCount;
    size_t sectionCapacity;
    IniSection* cachedSection;
    int32_t uniqueNames;
    int32_t caseSensitive;
    char* resultBuffer;
    size_t resultBufferSize;
    int32_t lineWidth;
    int32_t splitChar;
    uint32_t writeOptions;
    uint32_t parseOptions;
    // Private: lookup index over the sections, the parser's text arena, and
    // a count that every change of the content raises (puts, removals,
    // loads), so that a holder can tell the document is as it was loaded.
    IniNameIndex* sectionIndex;
    IniArena* arena;
    uint32_t changeCount;
    // Private: a buffer of the holder's (from iniAllocBytes) that loading
    // and writing fill with a copy of the text they read or write, grown as
    // the text needs up to textCopyLimit bytes; the size becomes SIZE_MAX
    // when the text is longer or the buffer cannot grow.
    char* textCopy;
    size_t textCopyCapacity;
    size_t textCopySize;
    size_t textCopyLimit;
};

IniDocument* iniCreate();
void iniFree(IniDocument* doc);

int32_t iniLoadStream(IniDocument* doc, FILE* stream);

IniSection* iniFindSection(IniDocument* doc, const char* name);
IniEntry* iniFindEntry(IniSection* section, int32_t caseSensitive, const char* key);
// The position of the entry iniFindEntry finds, or SIZE_MAX; position
// `hint` is looked at first, so that a reader of keys in their stored
// order finds most of them without a search.
size_t iniFindEntryFrom(IniSection* section, int32_t caseSensitive, const char* key, size_t hint);
int32_t iniCompareNames(const char* a, const char* b);

int32_t iniGetString(IniDocument* doc, const char* section, const char* key, const char** out);
// The same for an entry found before (null: 0, as for a missing key), so
// that a reader of many keys looks its section up once.
int32_t iniGetEntryString(IniDocument* doc, const IniEntry* entry, const char** out);
// The entry's value as iniGetEntryString gives it, cut to `limit`
// characters, into `out` (limit + 1 bytes): 1, or 0 for a null entry.
int32_t iniCopyEntryText(const IniEntry* entry, char* out, size_t limit);
int32_t iniPutString(IniDocument* doc, const char* section, const char* key, const char* text);
int32_t iniSetValue(IniDocument* doc, const char* section, const char* key, const char* storedValue,
                    int32_t quote);
int32_t iniRemoveEntry(IniDocument* doc, const char* section, const char* key);

// Text form -> stored form and back. On success *out owns a new text that
// the caller releases with iniFreeText. Results: 0, or -12.
int32_t iniEscape(const char* text, char** out);
int32_t iniUnescape(const char* storedValue, char** out);
void iniFreeText(char* text);

// Whether a section of this name reads back as written: the reader ends a
// name at "]" or a line end and trims blanks around it, and an empty name
// is no header. The writer puts names down as they are.
bool iniIsStorableSectionName(const char* name);

int32_t iniWriteStream(IniDocument* doc, FILE* stream);
// What a caller may ask of a save beyond the document's options: at most
// `maxBytes` of text put in place (a longer text fails with
// IniResultTooLarge and the target keeps its old text), and, just before
// the move, `mayPublish`, whose false fails the save with
// IniResultTargetFailed (it logs why).
struct IniSaveBounds {
    uint64_t maxBytes = UINT64_MAX;
    bool (*mayPublish)() = nullptr;
};

int32_t iniSaveFile(IniDocument* doc, const char* path, const IniSaveBounds* bounds = nullptr);
// As iniSaveFile, for a target in a folder where every save holds one
// lock, which the caller holds: a numbered temporary found there that no
// writer has open was left by a writer that died, and such regular files
// are removed before a name is taken.
int32_t iniCommitFile(IniDocument* doc, const char* path, const IniSaveBounds* bounds = nullptr);
// Whether a name is one of the numbered temporaries "ini$$<n>.TMP" (n in
// 0..999, no leading zero) that iniCommitFile makes and removes.
bool iniIsNumberedTempName(const char* name);

// The save's steps around any content: `write` fills the stream of the new
// file (opened for reading too) and returns 0 or a result code. With
// `IniSafeReplace` in `writeOptions` the text goes to a temporary file that
// is flushed and moved over `path`; `removeLeftovers` as for iniCommitFile.
using IniContentWriter = int32_t (*)(FILE* stream, void* context);
int32_t iniReplaceFile(const char* path, uint32_t writeOptions, bool removeLeftovers, IniContentWriter write,
                       void* context, const IniSaveBounds* bounds = nullptr);

// For tools that set a file's lines against the document a load made of
// them: each line as the parser reads and classifies it.
enum class IniObservedKind { Other, Header, Key };

struct IniObservedLine {
    int32_t number;  // from 1
    IniObservedKind kind;
    const char* name;  // Header: its name; Key: the key; trimmed, not terminated
    size_t nameLength;
    char lead;  // Other: the first byte that is not a blank, 0 for a blank line
    // Key: its number as a split part of a value (-1 for part 0, 0 when it
    // is none), and the length of the key the parts join into.
    int32_t partNumber;
    size_t stemLength;
};

using IniLineObserver = void (*)(const IniObservedLine& line, void* context);

// Reads the stream as a load with `parseOptions` would, line by line, and
// shows each line to `observer`: 0, IniResultRefusedEncoding, or the result
// of a failed read.
int32_t iniObserveLines(FILE* stream, uint32_t parseOptions, IniLineObserver observer, void* context);

#endif
