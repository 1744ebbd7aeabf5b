// The document: creation, release, name comparison and lookups.
#include "ini/ini_internal.h"
#include "ini/ini_memory.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Below these sizes a scan is as fast as a hash probe and costs no memory.
constexpr size_t kSectionIndexThreshold = 64;
constexpr size_t kEntryIndexThreshold = 32;
constexpr size_t kInitialResultBuffer = 256;

// Lets the index templates read the section list by position. It holds the array pointer of the
// moment, so callers make a new one for each use: appending a section may move the array.
struct SectionNames {
    IniSection* const* sections;
    const char* name(size_t position) const { return sections[position]->name; }
    uint32_t hash(size_t position) const { return sections[position]->nameHash; }
};

// The same view over a section's entries; the hash is the one stored with the entry, so building
// an index rehashes no key.
struct EntryKeys {
    const IniEntry* entries;
    const char* name(size_t position) const { return entries[position].key; }
    uint32_t hash(size_t position) const { return entries[position].keyHash; }
};

// Builds (or rebuilds for another comparison mode) the index of a list.
template <typename List>
IniNameIndex* buildIndex(IniNameIndex* existing, int32_t caseSensitive, size_t count, List list) {
    // An index fits one comparison mode only, since names that differ in case are duplicates in
    // one and distinct in the other.
    if (existing && existing->caseSensitive == caseSensitive) return existing;
    // The old index is gone even when the build fails, so callers must store the result over their
    // pointer; null then sends them to the scan.
    iniIndexFree(existing);
    IniNameIndex* index = iniIndexCreate(caseSensitive);
    if (!index) return nullptr;
    // Ascending order matters: iniIndexAdd keeps the earlier of two equal names, which makes an
    // indexed lookup return the same entry as a scan.
    for (size_t i = 0; i < count; ++i) {
        if (!iniIndexAdd(index, i, list)) {
            iniIndexFree(index);
            return nullptr;
        }
    }
    return index;
}

}  // namespace

void* iniAllocZeroed(size_t size) {
    void* block = iniAllocBytes(size);
    if (block) std::memset(block, 0, size);
    return block;
}

void iniReleaseBytes(void* block) { iniFreeBytes(block); }

char* iniHeapCopy(const char* begin, size_t length) {
    char* copy = static_cast<char*>(iniAllocBytes(length + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, begin, length);
    copy[length] = 0;
    return copy;
}

// On failure neither *array nor *capacity changes, so the old list stays usable. Capacity grows by
// half: 0, 4, 6, 9, 13 when elements are added one at a time.
bool iniGrowArray(void** array, size_t* capacity, size_t needed, size_t elementSize) {
    if (needed <= *capacity) return true;
    size_t newCapacity = *capacity < 4 ? 4 : *capacity + *capacity / 2;
    if (newCapacity < needed) newCapacity = needed;
    // Guards the multiplication below, which could otherwise wrap and yield a block too small for
    // its capacity.
    if (newCapacity > SIZE_MAX / elementSize) return false;
    void* grown = iniReallocBytes(*array, newCapacity * elementSize);
    if (!grown) return false;
    *array = grown;
    *capacity = newCapacity;
    return true;
}

// --- name comparison -------------------------------------------------------

int32_t iniCompareNames(const char* a, const char* b) {
    // Null sorts before any text, and two nulls are equal.
    if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    while (iniIsSpace(*x)) ++x;
    while (iniIsSpace(*y)) ++y;
    while (*x && *y) {
        unsigned char cx = iniUpper(*x), cy = iniUpper(*y);
        if (cx != cy) return cx < cy ? -1 : 1;
        ++x;
        ++y;
    }
    // At most one name has text left here. "ab " against "ab" leaves one blank and gives 0; "ab c"
    // against "ab" leaves " c" and gives 1.
    const unsigned char* rest = *x ? x : y;
    while (iniIsSpace(*rest)) ++rest;
    if (!*rest) return 0;
    return *x ? 1 : -1;
}

// iniCompareNames(a, b) == 0, for lookups: equal bytes, the usual case,
// need no case folding.
bool iniNamesEqual(const char* a, const char* b, int32_t caseSensitive) {
    if (!a || !b) return a == b;
    if (std::strcmp(a, b) == 0) return true;
    // Case-sensitive equality is byte for byte, blanks included: " Key" and "Key" are equal only
    // in the other mode.
    if (caseSensitive) return false;
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    while (iniIsSpace(*x)) ++x;
    while (iniIsSpace(*y)) ++y;
    // Identical bytes skip the folding; the loop leaves at the first real difference or where just
    // one name ends.
    for (;; ++x, ++y) {
        if (*x == *y) {
            if (!*x) return true;
        } else if (!*x || !*y || iniUpper(*x) != iniUpper(*y)) {
            break;
        }
    }
    // Both still have bytes, so a difference stopped the loop, not an end.
    if (*x && *y) return false;
    // One name ended: equal when the rest of the other is blanks.
    const unsigned char* rest = *x ? x : y;
    while (iniIsSpace(*rest)) ++rest;
    return !*rest;
}

// Needs a non-null name. The hash ignores outer blanks and ASCII case even for case-sensitive
// documents, so a match must still be confirmed with iniNamesEqual.
uint32_t iniHashName(const char* name) {
    while (iniIsSpace(static_cast<unsigned char>(*name))) ++name;
    size_t length = std::strlen(name);
    while (length > 0 && iniIsSpace(static_cast<unsigned char>(name[length - 1]))) --length;
    return iniHashTrimmed(name, length);
}

IniNameIndex* iniIndexCreate(int32_t caseSensitive) {
    IniNameIndex* index = static_cast<IniNameIndex*>(iniAllocZeroed(sizeof(IniNameIndex)));
    if (index) index->caseSensitive = caseSensitive;
    return index;
}

void iniIndexFree(IniNameIndex* index) {
    if (!index) return;
    iniFreeBytes(index->slots);
    iniFreeBytes(index);
}

// --- the text arena --------------------------------------------------------

struct IniArena {
    // Chunks form a list from newest to oldest; only the newest is carved from.
    IniArena* previous;
    size_t used;
    size_t size;
    // Stands for `size` bytes: the block is allocated with its real length. The alignment makes an
    // aligned offset give an aligned address.
    alignas(alignof(std::max_align_t)) char bytes[1];
};

namespace {

// Each chunk is as large as all before it, within bounds, so that chunks
// stay few for big files. A small file fits in the first one, whose unused
// tail is given back after the load (iniArenaTrimNewest).
constexpr size_t kFirstChunk = 32 * 1024;
constexpr size_t kLargestChunk = 64 * 1024;

// Hands out the next bytes of the newest chunk, or starts a new one when they do not fit.
// `alignment` must be a power of two for the mask: used 13 with alignment 8 gives (13 + 7) & ~7 =
// 16.
void* carve(IniArena** arena, size_t size, size_t alignment) {
    IniArena* chunk = *arena;
    size_t offset = chunk ? (chunk->used + alignment - 1) & ~(alignment - 1) : 0;
    // Rounding up can pass the end of a chunk: with size and used both 13, the offset is 16.
    // Testing that first keeps the subtraction from wrapping.
    if (!chunk || offset > chunk->size || chunk->size - offset < size) {
        // Chunks of 32768 and then 65536 bytes; a request above the cap gets a chunk of exactly
        // its size. The tail of the chunk before it is not used again.
        size_t grown = chunk ? chunk->size * 2 : kFirstChunk;
        if (grown > kLargestChunk) grown = kLargestChunk;
        if (grown < size) grown = size;
        if (grown > SIZE_MAX - offsetof(IniArena, bytes)) return nullptr;
        IniArena* fresh = static_cast<IniArena*>(iniAllocBytes(offsetof(IniArena, bytes) + grown));
        if (!fresh) return nullptr;
        fresh->previous = chunk;
        fresh->used = 0;
        fresh->size = grown;
        *arena = chunk = fresh;
        offset = 0;
    }
    chunk->used = offset + size;
    return chunk->bytes + offset;
}

}  // namespace

char* iniArenaAllocate(IniArena** arena, size_t length) {
    // The terminator's extra byte would wrap this length to 0.
    if (length == SIZE_MAX) return nullptr;
    return static_cast<char*>(carve(arena, length + 1, 1));
}

// The engine's records hold pointers and integers of at most eight bytes;
// a stricter alignment would pad every section record and entry array.
static_assert(alignof(IniEntry) <= alignof(IniSection), "entries are carved with the section alignment");

void* iniArenaAllocateAligned(IniArena** arena, size_t size) { return carve(arena, size, alignof(IniSection)); }

namespace {

// Points `pointer` at the same offset of the block now at `to` when it
// pointed into the `used` bytes that began at `from`.
template <typename T>
void relocate(T*& pointer, uintptr_t from, size_t used, char* to) {
    // Compared as integers, because the old block may no longer exist. Null and heap pointers fall
    // outside the range and stay as they are.
    auto address = reinterpret_cast<uintptr_t>(pointer);
    if (address >= from && address < from + used) pointer = reinterpret_cast<T*>(to + (address - from));
}

}  // namespace

void iniArenaTrimNewest(IniDocument* doc) {
    IniArena* chunk = doc->arena;
    if (!chunk || chunk->used == 0) return;
    size_t total = 0;
    for (const IniArena* a = chunk; a; a = a->previous) total += a->size;
    // Only where the tail is a noticeable share of the whole: should the
    // block move, the fix-up looks at every entry.
    size_t unused = chunk->size - chunk->used;
    // With a single chunk of 32768 bytes, an unused tail of 1024 is the least that is trimmed,
    // since 1024 * 32 = 32768.
    if (unused < 256 || unused * 32 < total) return;
    size_t used = chunk->used;
    // Taken before the reallocation, after which the old block's address may not be used.
    auto from = reinterpret_cast<uintptr_t>(chunk->bytes);
    // A shrinking block nearly always stays where it is.
    auto* trimmed = static_cast<IniArena*>(iniReallocBytes(chunk, offsetof(IniArena, bytes) + used));
    if (!trimmed) return;  // the document keeps the larger chunk
    // With size equal to used, the next allocation opens a new chunk instead of writing past the
    // shortened block.
    trimmed->size = used;
    doc->arena = trimmed;
    if (trimmed == chunk) return;
    char* to = trimmed->bytes;
    // The block moved. The section and entry indexes need no repair, as they hold positions and
    // not pointers.
    for (size_t i = 0; i < doc->sectionCount; ++i) {
        // The record's own pointer comes first, since its fields are read through it. Likewise
        // `entries` is moved before the loop reads the keys.
        relocate(doc->sections[i], from, used, to);
        IniSection* section = doc->sections[i];
        relocate(section->name, from, used, to);
        relocate(section->entries, from, used, to);
        for (size_t e = 0; e < section->entryCount; ++e) {
            relocate(section->entries[e].key, from, used, to);
            relocate(section->entries[e].value, from, used, to);
        }
    }
    relocate(doc->cachedSection, from, used, to);
}

// The copy lives until iniArenaFree releases the whole arena. It must not be released on its own,
// so the owns flags of its record stay 0.
char* iniArenaCopy(IniArena** arena, const char* begin, size_t length) {
    char* copy = iniArenaAllocate(arena, length);
    if (!copy) return nullptr;
    std::memcpy(copy, begin, length);
    copy[length] = 0;
    return copy;
}

void iniArenaFree(IniArena* arena) {
    while (arena) {
        IniArena* previous = arena->previous;
        iniFreeBytes(arena);
        arena = previous;
    }
}

// --- creation and release --------------------------------------------------

IniDocument* iniCreate() {
    // Zeroing gives an empty document: no sections, index, arena or text copy. Only fields with
    // other defaults are set below.
    IniDocument* doc = static_cast<IniDocument*>(iniAllocZeroed(sizeof(IniDocument)));
    if (!doc) return nullptr;
    doc->resultBuffer = static_cast<char*>(iniAllocZeroed(kInitialResultBuffer));
    if (!doc->resultBuffer) {
        iniFreeBytes(doc);
        return nullptr;
    }
    doc->resultBufferSize = kInitialResultBuffer;
    doc->uniqueNames = 1;
    doc->caseSensitive = 0;
    doc->lineWidth = 80;
    doc->splitChar = 0;
    doc->writeOptions = IniSafeReplace | IniNumberedTempName | IniSpacedEquals;
    doc->parseOptions = IniStripDoubleQuotes;
    return doc;
}

// Frees just the parts that live on the heap, as the flags tell. The record goes last because the
// flags are read from it.
void iniReleaseSection(IniSection* section) {
    if (!section) return;
    // A parsed section's texts are all in the arena: nothing to walk.
    for (size_t i = 0; section->ownsTexts && i < section->entryCount; ++i) {
        IniEntry& entry = section->entries[i];
        if (entry.ownsKey) iniFreeBytes(entry.key);
        if (entry.ownsValue) iniFreeBytes(entry.value);
    }
    if (!section->entriesInArena) iniFreeBytes(section->entries);
    iniIndexFree(section->index);
    if (section->ownsName) iniFreeBytes(section->name);
    if (!section->recordInArena) iniFreeBytes(section);
}

namespace {

// Doubles the copy's room (growing big blocks in place where the heap
// can), never past the holder's limit; false when `needed` does not fit.
bool growTextCopy(IniDocument* doc, size_t needed) {
    if (needed > doc->textCopyLimit) return false;
    size_t capacity = doc->textCopyCapacity > 0 ? doc->textCopyCapacity : 1;
    while (capacity < needed) capacity = capacity > doc->textCopyLimit / 2 ? doc->textCopyLimit : capacity * 2;
    char* grown = static_cast<char*>(iniReallocBytes(doc->textCopy, capacity));
    if (!grown) return false;
    doc->textCopy = grown;
    doc->textCopyCapacity = capacity;
    return true;
}

}  // namespace

void iniKeepTextCopy(IniDocument* doc, const char* bytes, size_t count) {
    if (!doc->textCopy || doc->textCopySize == SIZE_MAX) return;
    if (count > doc->textCopyCapacity - doc->textCopySize && !growTextCopy(doc, doc->textCopySize + count)) {
        doc->textCopySize = SIZE_MAX;
        return;
    }
    std::memcpy(doc->textCopy + doc->textCopySize, bytes, count);
    doc->textCopySize += count;
}

// Empties the content but keeps the options, the result buffer and the text copy.
void iniClearSections(IniDocument* doc) {
    ++doc->changeCount;
    // Sections are released before the arena, because their records and flags may lie inside it.
    for (size_t i = 0; i < doc->sectionCount; ++i) iniReleaseSection(doc->sections[i]);
    iniFreeBytes(doc->sections);
    doc->sections = nullptr;
    doc->sectionCount = doc->sectionCapacity = 0;
    // Would otherwise point to a released section, which the next iniFindSection reads first.
    doc->cachedSection = nullptr;
    iniIndexFree(doc->sectionIndex);
    doc->sectionIndex = nullptr;
    iniArenaFree(doc->arena);
    doc->arena = nullptr;
}

// The text copy is left alone, as the buffer belongs to the holder.
void iniFree(IniDocument* doc) {
    if (!doc) return;
    iniClearSections(doc);
    iniFreeBytes(doc->resultBuffer);
    iniFreeBytes(doc);
}

// --- lists -----------------------------------------------------------------

bool iniAppendSection(IniDocument* doc, IniSection* section) {
    void* array = doc->sections;
    if (!iniGrowArray(&array, &doc->sectionCapacity, doc->sectionCount + 1, sizeof(IniSection*)))
        return false;
    doc->sections = static_cast<IniSection**>(array);
    doc->sections[doc->sectionCount++] = section;
    // Added to the index after it is in the list, since iniIndexAdd reads the name and hash by
    // position.
    if (doc->sectionIndex && !iniIndexAdd(doc->sectionIndex, doc->sectionCount - 1, SectionNames{doc->sections})) {
        // Lookups fall back to scanning; the index is rebuilt on demand.
        iniIndexFree(doc->sectionIndex);
        doc->sectionIndex = nullptr;
    }
    return true;
}

// Copies the record with its key and value pointers, not the texts. It does not set ownsTexts: a
// caller adding a text of its own must, or iniReleaseSection skips it. Growth moves the array and
// ends the validity of IniEntry pointers.
bool iniAppendEntry(IniSection* section, const IniEntry& entry) {
    if (section->entriesInArena) {
        // The parser sized this array exactly; growing moves it to the heap.
        size_t capacity = 0;
        // Starting from null makes iniGrowArray allocate a new block, as arena memory cannot be
        // reallocated. With 10 entries the capacity becomes 11, and the growth check further down
        // finds room already.
        void* array = nullptr;
        if (!iniGrowArray(&array, &capacity, section->entryCount + 1, sizeof(IniEntry))) return false;
        if (section->entryCount) std::memcpy(array, section->entries, section->entryCount * sizeof(IniEntry));
        section->entries = static_cast<IniEntry*>(array);
        section->entryCapacity = capacity;
        section->entriesInArena = 0;
    }
    void* array = section->entries;
    if (!iniGrowArray(&array, &section->entryCapacity, section->entryCount + 1, sizeof(IniEntry)))
        return false;
    section->entries = static_cast<IniEntry*>(array);
    section->entries[section->entryCount++] = entry;
    if (section->index && !iniIndexAdd(section->index, section->entryCount - 1, EntryKeys{section->entries})) {
        iniForgetEntryIndex(section);
    }
    return true;
}

// To be called when positions change, as the index stores them. A later lookup builds a new one if
// the section is still large enough.
void iniForgetEntryIndex(IniSection* section) {
    iniIndexFree(section->index);
    section->index = nullptr;
}

// --- lookups ---------------------------------------------------------------

IniSection* iniFindSection(IniDocument* doc, const char* name) {
    if (!doc || !name) return nullptr;
    // Runs of lookups in one section are the usual pattern: a compare
    // settles those without hashing the name.
    IniSection* cached = doc->cachedSection;
    if (cached && iniNamesEqual(cached->name, name, doc->caseSensitive)) return cached;
    uint32_t hash = iniHashName(name);
    IniSection* found = iniLookupSectionHashed(doc, name, hash);
    // A miss leaves the cached section in place, so one failed lookup does not cost the next its
    // shortcut.
    if (found) doc->cachedSection = found;
    return found;
}

IniSection* iniLookupSectionHashed(IniDocument* doc, const char* name, uint32_t hash) {
    int32_t cs = doc->caseSensitive;
    if (doc->sectionCount >= kSectionIndexThreshold) {
        // May give null when memory runs out; the scan below then answers, only slower.
        doc->sectionIndex = buildIndex(doc->sectionIndex, cs, doc->sectionCount, SectionNames{doc->sections});
    }
    if (doc->sectionIndex) {
        size_t position = iniIndexFind(doc->sectionIndex, name, hash, SectionNames{doc->sections});
        return position == SIZE_MAX ? nullptr : doc->sections[position];
    }
    for (size_t i = 0; i < doc->sectionCount; ++i) {
        IniSection* section = doc->sections[i];
        // The hash filters first, so names are compared only when they are likely equal. The first
        // match in document order wins.
        if (section->nameHash == hash && iniNamesEqual(section->name, name, cs)) return section;
    }
    return nullptr;
}

size_t iniFindEntryPosition(IniSection* section, int32_t caseSensitive, const char* key) {
    if (!section || !key) return SIZE_MAX;
    return iniFindEntryHashed(section, caseSensitive, key, iniHashName(key));
}

// `hash` must be iniHashName of the key, or a present key is missed.
size_t iniFindEntryHashed(IniSection* section, int32_t caseSensitive, const char* key, uint32_t hash) {
    if (section->entryCount >= kEntryIndexThreshold) {
        section->index = buildIndex(section->index, caseSensitive, section->entryCount, EntryKeys{section->entries});
    }
    // A section below the threshold may keep an index built for the other mode; it is passed over,
    // as its idea of equal names differs.
    if (section->index && section->index->caseSensitive == caseSensitive) {
        return iniIndexFind(section->index, key, hash, EntryKeys{section->entries});
    }
    for (size_t i = 0; i < section->entryCount; ++i) {
        const IniEntry& entry = section->entries[i];
        if (entry.keyHash == hash && iniNamesEqual(entry.key, key, caseSensitive)) return i;
    }
    return SIZE_MAX;
}

size_t iniFindEntryFrom(IniSection* section, int32_t caseSensitive, const char* key, size_t hint) {
    // Indexed sections have their own quick way.
    if (!section || !key || hint >= section->entryCount || section->entryCount >= kEntryIndexThreshold ||
        !iniNamesEqual(section->entries[hint].key, key, caseSensitive))
        return iniFindEntryPosition(section, caseSensitive, key);
    // Equal names share their hash: an earlier entry of that name shows it.
    uint32_t hash = section->entries[hint].keyHash;
    // The hint may name a later duplicate: if positions 1 and 3 hold the same key and the hint is
    // 3, the answer is 1, as iniFindEntryPosition would give.
    for (size_t i = 0; i < hint; ++i) {
        const IniEntry& entry = section->entries[i];
        if (entry.keyHash == hash && iniNamesEqual(entry.key, key, caseSensitive)) return i;
    }
    return hint;
}

// The pointer leads into the section's array and holds only until an append makes that array grow.
IniEntry* iniFindEntry(IniSection* section, int32_t caseSensitive, const char* key) {
    size_t position = iniFindEntryPosition(section, caseSensitive, key);
    return position == SIZE_MAX ? nullptr : &section->entries[position];
}
