// Helpers shared by the engine's files: whitespace, the text arena, array
// growth and the name index that keeps lookups linear-time.
#ifndef QOR488CONFIG_INI_INTERNAL_H
#define QOR488CONFIG_INI_INTERNAL_H

#include "ini/ini.h"

#include <cstring>

inline bool iniIsSpace(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

inline unsigned char iniUpper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// Trims [*begin, *end) in place of the pointers.
inline void iniTrim(const char** begin, const char** end) {
    while (*begin < *end && iniIsSpace(static_cast<unsigned char>(**begin))) ++*begin;
    while (*end > *begin && iniIsSpace(static_cast<unsigned char>((*end)[-1]))) --*end;
}

void* iniAllocZeroed(size_t size);
void iniReleaseBytes(void* block);

// Heap copy of [begin, end) with a terminator, or null when memory runs out.
char* iniHeapCopy(const char* begin, size_t length);

// The parser carves its texts and records from chunks that grow with the
// document: one allocation per many entries keeps a loaded document small.
char* iniArenaCopy(IniArena** arena, const char* begin, size_t length);
// length + 1 uninitialised bytes from the arena.
char* iniArenaAllocate(IniArena** arena, size_t length);
// size uninitialised bytes, aligned for any record of the engine.
void* iniArenaAllocateAligned(IniArena** arena, size_t size);
void iniArenaFree(IniArena* arena);
// After a load: the newest chunk, when mostly unused, shrinks to the size
// it uses (should the block move, everything that pointed into it moves
// along).
void iniArenaTrimNewest(IniDocument* doc);

// Grows *array (elements of elementSize) so that it holds at least needed
// elements. Growth is geometric, so appends stay amortised O(1).
bool iniGrowArray(void** array, size_t* capacity, size_t needed, size_t elementSize);

// Name index: open-addressing table of positions. Every name carries the
// hash of its trimmed, upper-cased form; names equal under either comparison
// mode share that hash, so one hash serves as a filter for both modes.
struct IniNameSlot {
    uint32_t position;  // position + 1; 0 marks an empty slot
    uint32_t hash;      // kept here so that a probe rarely touches the list
};

struct IniNameIndex {
    IniNameSlot* slots;
    size_t capacity;  // power of two
    size_t count;
    int32_t caseSensitive;
};

// Eight bytes of a name at once, ASCII letters upper-cased in every byte
// (bytes of 0x80 and above stay as they are, as iniUpper leaves them).
inline uint64_t iniUpperWord(uint64_t word) {
    const uint64_t ones = 0x0101010101010101ull;
    uint64_t low7 = word & (0x7F * ones);
    uint64_t fromA = low7 + (0x80 - 'a') * ones;     // top bit: byte >= 'a'
    uint64_t pastZ = low7 + (0x80 - 'z' - 1) * ones;  // top bit: byte > 'z'
    uint64_t lower = fromA & ~pastZ & ~word & (0x80 * ones);
    return word - (lower >> 2);
}

inline uint64_t iniLoadWord(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

inline uint64_t iniLoadHalfWord(const char* p) {
    uint32_t half;
    std::memcpy(&half, p, 4);
    return half;
}

// The bytes of a text of at most eight bytes in one word, from loads that
// may overlap but stay inside it: with the length, equal words mean equal
// texts.
inline uint64_t iniShortWord(const char* text, size_t length) {
    if (length == 8) return iniLoadWord(text);
    if (length >= 4) return iniLoadHalfWord(text) | iniLoadHalfWord(text + length - 4) << 32;
    if (length == 0) return 0;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    return bytes[0] | static_cast<uint64_t>(bytes[length / 2]) << 8 | static_cast<uint64_t>(bytes[length - 1]) << 16;
}

constexpr uint64_t kIniHashFactor = 0x9E3779B97F4A7C15ull;

// The last step of a name's hash: its final 0 to 8 bytes, upper-cased.
inline uint32_t iniHashTail(uint64_t hash, uint64_t tail) {
    hash = (hash ^ iniUpperWord(tail)) * kIniHashFactor;
    hash ^= hash >> 29;
    hash *= kIniHashFactor;
    return static_cast<uint32_t>(hash >> 32);
}

// Hash of [name, name + length), which is already trimmed; equal under
// iniUpper byte by byte means equal hash. A word at a time: the parser
// hashes every key it reads, so a byte-serial hash would be a large part
// of a load.
inline uint32_t iniHashTrimmed(const char* name, size_t length) {
    uint64_t hash = (length + 1) * kIniHashFactor;
    for (; length > 8; name += 8, length -= 8) {
        hash = (hash ^ iniUpperWord(iniLoadWord(name))) * kIniHashFactor;
        hash ^= hash >> 32;
    }
    return iniHashTail(hash, iniShortWord(name, length));
}

// iniHashTrimmed of a name of at most eight bytes, from its iniShortWord.
inline uint32_t iniHashShortName(size_t length, uint64_t word) {
    return iniHashTail((length + 1) * kIniHashFactor, word);
}

uint32_t iniHashName(const char* name);
bool iniNamesEqual(const char* a, const char* b, int32_t caseSensitive);
IniNameIndex* iniIndexCreate(int32_t caseSensitive);
void iniIndexFree(IniNameIndex* index);

// `List` gives name(position) and hash(position) of the indexed list.
// Finds the position whose name equals `name`, or returns SIZE_MAX.
template <typename List>
size_t iniIndexFind(const IniNameIndex* index, const char* name, uint32_t hash, List list) {
    if (index->capacity == 0) return SIZE_MAX;
    size_t mask = index->capacity - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const IniNameSlot& stored = index->slots[slot];
        if (stored.position == 0) return SIZE_MAX;
        if (stored.hash == hash && iniNamesEqual(list.name(stored.position - 1), name, index->caseSensitive))
            return stored.position - 1;
    }
}

// Records `position` unless an earlier position holds an equal name
// (lookups return the first match). False when memory runs out.
template <typename List>
bool iniIndexAdd(IniNameIndex* index, size_t position, List list) {
    // Up to three quarters full: probes stay short and the table small.
    if ((index->count + 1) * 4 > index->capacity * 3) {
        size_t newCapacity = index->capacity ? index->capacity * 2 : 16;
        IniNameSlot* fresh = static_cast<IniNameSlot*>(iniAllocZeroed(newCapacity * sizeof(IniNameSlot)));
        if (!fresh) return false;
        for (size_t i = 0; i < index->capacity; ++i) {
            const IniNameSlot& stored = index->slots[i];
            if (!stored.position) continue;
            size_t slot = stored.hash & (newCapacity - 1);
            while (fresh[slot].position) slot = (slot + 1) & (newCapacity - 1);
            fresh[slot] = stored;
        }
        iniReleaseBytes(index->slots);
        index->slots = fresh;
        index->capacity = newCapacity;
    }
    size_t mask = index->capacity - 1;
    uint32_t hash = list.hash(position);
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        IniNameSlot& stored = index->slots[slot];
        if (stored.position == 0) {
            stored.position = static_cast<uint32_t>(position + 1);
            stored.hash = hash;
            ++index->count;
            return true;
        }
        if (stored.hash == hash && iniNamesEqual(list.name(stored.position - 1), list.name(position), index->caseSensitive))
            return true;
    }
}

// Document plumbing used by the parser and the value access.
void iniClearSections(IniDocument* doc);
void iniReleaseSection(IniSection* section);
// Callers set the section's nameHash and the entry's keyHash first.
bool iniAppendSection(IniDocument* doc, IniSection* section);
bool iniAppendEntry(IniSection* section, const IniEntry& entry);
void iniForgetEntryIndex(IniSection* section);
// The first section of that name (hash from iniHashName), without touching
// cachedSection.
IniSection* iniLookupSectionHashed(IniDocument* doc, const char* name, uint32_t hash);
size_t iniFindEntryPosition(IniSection* section, int32_t caseSensitive, const char* key);
size_t iniFindEntryHashed(IniSection* section, int32_t caseSensitive, const char* key, uint32_t hash);

// The part number of a split-value key (" Line" and digits after the
// first " Line"): -1 for part 0, 0 when the key is no part.
int32_t iniPartNumber(const char* key, size_t* stemLength);

// Appends to the document's text copy, when it has one (see IniDocument).
void iniKeepTextCopy(IniDocument* doc, const char* bytes, size_t count);

#endif
