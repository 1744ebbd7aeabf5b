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

// The parser carves its texts from large chunks: one allocation per few
// hundred entries instead of two per entry keeps a loaded document small.
char* iniArenaCopy(IniArena** arena, const char* begin, size_t length);
// length + 1 uninitialised bytes from the arena.
char* iniArenaAllocate(IniArena** arena, size_t length);
void iniArenaFree(IniArena* arena);

// Grows *array (elements of elementSize) so that it holds at least needed
// elements. Growth is geometric, so appends stay amortised O(1).
bool iniGrowArray(void** array, size_t* capacity, size_t needed, size_t elementSize);

// Name index: open-addressing table of positions, keyed by the name as the
// comparison in force sees it (trimmed and upper-cased, or exact).
struct IniNameIndex {
    uint32_t* slots;  // position + 1; 0 marks an empty slot
    size_t capacity;  // power of two
    size_t count;
    int32_t caseSensitive;
};

uint64_t iniHashName(const char* name, int32_t caseSensitive);
bool iniNamesEqual(const char* a, const char* b, int32_t caseSensitive);
IniNameIndex* iniIndexCreate(int32_t caseSensitive);
void iniIndexFree(IniNameIndex* index);

// Finds the position whose name equals `name`, or returns SIZE_MAX.
template <typename NameAt>
size_t iniIndexFind(const IniNameIndex* index, const char* name, NameAt nameAt) {
    if (index->capacity == 0) return SIZE_MAX;
    size_t mask = index->capacity - 1;
    for (size_t slot = iniHashName(name, index->caseSensitive) & mask;; slot = (slot + 1) & mask) {
        uint32_t stored = index->slots[slot];
        if (stored == 0) return SIZE_MAX;
        if (iniNamesEqual(nameAt(stored - 1), name, index->caseSensitive)) return stored - 1;
    }
}

// Records `position` for `name` unless an earlier position holds an equal
// name (lookups return the first match). False when memory runs out.
template <typename NameAt>
bool iniIndexAdd(IniNameIndex* index, size_t position, const char* name, NameAt nameAt) {
    if ((index->count + 1) * 2 > index->capacity) {
        size_t newCapacity = index->capacity ? index->capacity * 2 : 16;
        uint32_t* fresh = static_cast<uint32_t*>(iniAllocZeroed(newCapacity * sizeof(uint32_t)));
        if (!fresh) return false;
        for (size_t i = 0; i < index->capacity; ++i) {
            uint32_t stored = index->slots[i];
            if (!stored) continue;
            size_t slot = iniHashName(nameAt(stored - 1), index->caseSensitive) & (newCapacity - 1);
            while (fresh[slot]) slot = (slot + 1) & (newCapacity - 1);
            fresh[slot] = stored;
        }
        iniReleaseBytes(index->slots);
        index->slots = fresh;
        index->capacity = newCapacity;
    }
    size_t mask = index->capacity - 1;
    for (size_t slot = iniHashName(name, index->caseSensitive) & mask;; slot = (slot + 1) & mask) {
        uint32_t stored = index->slots[slot];
        if (stored == 0) {
            index->slots[slot] = static_cast<uint32_t>(position + 1);
            ++index->count;
            return true;
        }
        if (iniNamesEqual(nameAt(stored - 1), name, index->caseSensitive)) return true;
    }
}

// Document plumbing used by the parser and the value access.
void iniClearSections(IniDocument* doc);
void iniReleaseSection(IniSection* section);
bool iniAppendSection(IniDocument* doc, IniSection* section);
bool iniAppendEntry(IniSection* section, const IniEntry& entry);
void iniForgetEntryIndex(IniSection* section);
// The first section of that name, without touching cachedSection.
IniSection* iniLookupSection(IniDocument* doc, const char* name);
size_t iniFindEntryPosition(IniSection* section, int32_t caseSensitive, const char* key);

#endif
