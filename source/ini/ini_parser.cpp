// The parser: read a line, classify it, act on it. Afterwards the values
// that the writer split over numbered " Line" keys are joined again.
//
// A loaded document is kept compact: section records, entry arrays and
// texts are carved from the document's arena, and repeated texts (every
// board section has the same keys and mostly the same values) share one
// copy. Nothing writes into a parsed text; a put replaces the pointer.
#include "ini/ini_internal.h"
#include "ini/ini_lines.h"
#include "ini/ini_memory.h"

#include <cstring>
#include <new>

namespace {

constexpr size_t kInitialLineBuffer = 256;

// Texts seen so far in this load, by exact bytes. It stops taking new
// texts at kPoolLimit: the repeated ones come early, and a small table
// stays in cache.
constexpr size_t kPoolLimit = 4096;

struct TextPool {
    struct Slot {
        const char* text;
        uint32_t hash;
        uint32_t length;
        uint64_t word;  // see PoolKey
    };
    Slot* slots = nullptr;
    size_t capacity = 0;  // power of two
    size_t count = 0;
};

// 256 bits for a set of name hashes, a bit per hash's top byte: a name
// whose bit is clear is not in the set, and needs no search.
struct HashFilter {
    uint64_t words[4] = {};
    static uint64_t bit(uint32_t hash) { return uint64_t{1} << ((hash >> 24) & 63); }
    bool mayHold(uint32_t hash) const { return (words[hash >> 30] & bit(hash)) != 0; }
    void add(uint32_t hash) { words[hash >> 30] |= bit(hash); }
    void clear() {
        for (uint64_t& word : words) word = 0;
    }
};

struct Builder {
    IniDocument* doc = nullptr;
    IniSection* current = nullptr;
    // The entries of the current section grow here and move to the arena,
    // exactly sized, when the section ends.
    IniEntry* scratch = nullptr;
    size_t scratchCapacity = 0;
    TextPool texts;
    HashFilter keys;      // of the current section
    HashFilter sections;  // made by this load (it starts with none)
};

bool growPool(TextPool& pool) {
    size_t capacity = pool.capacity ? pool.capacity * 2 : 256;
    auto* fresh = static_cast<TextPool::Slot*>(iniAllocZeroed(capacity * sizeof(TextPool::Slot)));
    if (!fresh) return false;
    for (size_t i = 0; i < pool.capacity; ++i) {
        if (!pool.slots[i].text) continue;
        size_t slot = pool.slots[i].hash & (capacity - 1);
        while (fresh[slot].text) slot = (slot + 1) & (capacity - 1);
        fresh[slot] = pool.slots[i];
    }
    iniReleaseBytes(pool.slots);
    pool.slots = fresh;
    pool.capacity = capacity;
    return true;
}

// A text as the pool compares it: up to eight bytes as one word, hashed
// from it (the pool wants equal bytes, so no case folding); longer texts
// by their bytes and their name hash.
struct PoolKey {
    const char* text;
    size_t length;
    uint64_t word;
    uint32_t hash;
};

inline PoolKey poolKey(const char* text, size_t length) {
    if (length > 8) return {text, length, 0, iniHashTrimmed(text, length)};
    uint64_t word = iniShortWord(text, length);
    return {text, length, word, static_cast<uint32_t>(((word ^ length) * kIniHashFactor) >> 32)};
}

// The key hash entries carry, from the key's pool form.
inline uint32_t keyHashOf(const PoolKey& key) {
    return key.length > 8 ? key.hash : iniHashShortName(key.length, key.word);
}

// A text not seen before: its arena copy, remembered while the pool has room.
char* addPooledText(Builder& b, const PoolKey& key) {
    char* copy = iniArenaCopy(&b.doc->arena, key.text, key.length);
    TextPool& pool = b.texts;
    if (!copy || pool.count >= kPoolLimit || key.length > UINT32_MAX) return copy;
    if ((pool.count + 1) * 2 > pool.capacity && !growPool(pool)) return copy;
    size_t mask = pool.capacity - 1;
    size_t slot = key.hash & mask;
    while (pool.slots[slot].text) slot = (slot + 1) & mask;
    pool.slots[slot] = {copy, key.hash, static_cast<uint32_t>(key.length), key.word};
    ++pool.count;
    return copy;
}

// The arena copy of the text, shared with earlier equal texts.
inline char* pooledText(Builder& b, const PoolKey& key) {
    const TextPool& pool = b.texts;
    if (pool.capacity) {
        size_t mask = pool.capacity - 1;
        for (size_t slot = key.hash & mask; pool.slots[slot].text; slot = (slot + 1) & mask) {
            const TextPool::Slot& s = pool.slots[slot];
            if (s.hash == key.hash && s.length == key.length &&
                (key.length <= 8 ? s.word == key.word : std::memcmp(s.text, key.text, key.length) == 0))
                return const_cast<char*>(s.text);
        }
    }
    return addPooledText(b, key);
}

// Moves the current section's entries from the scratch array to the arena.
// When the arena has no room the section simply keeps the heap array.
void settleCurrent(Builder& b) {
    IniSection* section = b.current;
    if (!section) return;
    b.current = nullptr;
    IniEntry* heap = section->entries;
    size_t heapCapacity = section->entryCapacity;
    if (section->entryCount == 0) {
        section->entries = nullptr;
        section->entryCapacity = 0;
    } else {
        void* exact = iniArenaAllocateAligned(&b.doc->arena, section->entryCount * sizeof(IniEntry));
        if (!exact) return;
        std::memcpy(exact, heap, section->entryCount * sizeof(IniEntry));
        section->entries = static_cast<IniEntry*>(exact);
        section->entryCapacity = section->entryCount;
        section->entriesInArena = 1;
    }
    b.scratch = heap;
    b.scratchCapacity = heapCapacity;
}

// Makes `section` current, its entries in the scratch array.
int32_t enterSection(Builder& b, IniSection* section) {
    settleCurrent(b);
    void* array = b.scratch;
    if (!iniGrowArray(&array, &b.scratchCapacity, section->entryCount + 1, sizeof(IniEntry)))
        return IniResultNoMemory;
    b.scratch = static_cast<IniEntry*>(array);
    if (section->entryCount) std::memcpy(b.scratch, section->entries, section->entryCount * sizeof(IniEntry));
    if (!section->entriesInArena) iniReleaseBytes(section->entries);
    section->entries = b.scratch;
    section->entryCapacity = b.scratchCapacity;
    section->entriesInArena = 0;
    b.scratch = nullptr;  // lent to the section until it settles
    b.scratchCapacity = 0;
    b.current = section;
    b.keys.clear();
    for (size_t i = 0; i < section->entryCount; ++i) b.keys.add(section->entries[i].keyHash);
    return 0;
}

int32_t startSection(Builder& b, const char* name, size_t length, int32_t lineNumber) {
    IniDocument* doc = b.doc;
    uint32_t hash = iniHashTrimmed(name, length);
    IniSection* section =
        doc->uniqueNames && b.sections.mayHold(hash) ? iniLookupSectionHashed(doc, name, hash) : nullptr;
    if (!section) {
        b.sections.add(hash);
        section = static_cast<IniSection*>(iniArenaAllocateAligned(&doc->arena, sizeof(IniSection)));
        if (!section) return IniResultNoMemory;
        std::memset(section, 0, sizeof(IniSection));
        section->recordInArena = 1;
        section->name = iniArenaCopy(&doc->arena, name, length);
        section->nameHash = hash;
        if (!section->name || !iniAppendSection(doc, section)) return IniResultNoMemory;
    }
    section->originLine = lineNumber;
    return section == b.current ? 0 : enterSection(b, section);
}

void fillEntry(IniEntry& entry, char* key, uint32_t keyHash, char* value, const IniClassifiedLine& line,
               int32_t lineNumber) {
    entry.key = key;
    entry.value = value;
    entry.originLine = lineNumber;
    entry.quote = line.quote;
    entry.keyHash = keyHash;
    entry.ownsKey = 0;
    entry.ownsValue = 0;
}

int32_t addKeyLine(Builder& b, const IniClassifiedLine& line, int32_t lineNumber) {
    IniDocument* doc = b.doc;
    if (!b.current) {
        if (!(doc->parseOptions & IniLenientSyntax)) return 0;
        int32_t result = startSection(b, "(null)", 6, -1);
        if (result < 0) return result;
    }
    IniSection* section = b.current;
    char* value = pooledText(b, poolKey(line.value, line.valueLength));
    if (!value) return IniResultNoMemory;
    PoolKey keyText = poolKey(line.name, line.nameLength);
    uint32_t hash = keyHashOf(keyText);
    if (doc->uniqueNames && b.keys.mayHold(hash)) {
        size_t position = iniFindEntryHashed(section, doc->caseSensitive, line.name, hash);
        if (position != SIZE_MAX) {
            IniEntry& entry = section->entries[position];
            if (entry.ownsValue) iniFreeBytes(entry.value);
            entry.value = value;
            entry.ownsValue = 0;
            entry.quote = line.quote;
            entry.originLine = lineNumber;
            return 0;
        }
    }
    char* key = pooledText(b, keyText);
    if (!key) return IniResultNoMemory;
    // Split parts end in a digit (" Line<n>"); other sections skip the join.
    char last = line.name[line.nameLength - 1];
    if (last >= '0' && last <= '9') section->mayHaveParts = 1;
    b.keys.add(hash);
    // The current section's entries sit in the scratch array, unindexed
    // while small: most appends just fill the next place.
    if (!section->entriesInArena && !section->index && section->entryCount < section->entryCapacity) {
        fillEntry(section->entries[section->entryCount++], key, hash, value, line, lineNumber);
        return 0;
    }
    IniEntry entry;
    fillEntry(entry, key, hash, value, line, lineNumber);
    return iniAppendEntry(section, entry) ? 0 : IniResultNoMemory;
}

int32_t joinSection(IniDocument* doc, IniSection* section) {
    if (!section->mayHaveParts) return 0;
    size_t write = 0;
    bool changed = false;
    for (size_t read = 0; read < section->entryCount;) {
        size_t stem = 0;
        int32_t number = iniPartNumber(section->entries[read].key, &stem);
        size_t runEnd = read + 1;
        if (number == 1) {
            size_t ignored;
            while (runEnd < section->entryCount) {
                int32_t next = iniPartNumber(section->entries[runEnd].key, &ignored);
                if (next == 0 || next == 1) break;
                ++runEnd;
            }
            size_t total = 0;
            for (size_t i = read; i < runEnd; ++i) total += std::strlen(section->entries[i].value);
            IniEntry joined = section->entries[read];
            // Keys are trimmed everywhere else; a stem ending in blanks
            // ("Name  Line0001") would be a key that compares unlike its
            // trimmed self and is written back as another key.
            while (stem > 0 && iniIsSpace(static_cast<unsigned char>(joined.key[stem - 1]))) --stem;
            char* key = iniArenaCopy(&doc->arena, joined.key, stem);
            char* value = iniArenaAllocate(&doc->arena, total);
            if (!key || !value) return IniResultNoMemory;
            char* out = value;
            for (size_t i = read; i < runEnd; ++i) {
                IniEntry& part = section->entries[i];
                size_t length = std::strlen(part.value);
                std::memcpy(out, part.value, length);
                out += length;
                if (part.ownsKey) iniFreeBytes(part.key);
                if (part.ownsValue) iniFreeBytes(part.value);
            }
            *out = 0;
            joined.key = key;
            joined.keyHash = iniHashName(key);
            joined.ownsKey = 0;
            joined.value = value;
            joined.ownsValue = 0;
            section->entries[write++] = joined;
            changed = true;
        } else {
            section->entries[write++] = section->entries[read];
        }
        read = runEnd;
    }
    section->entryCount = write;
    if (changed) iniForgetEntryIndex(section);
    return 0;
}

int32_t readAll(Builder& b, IniLineReader& reader) {
    char* line;
    size_t length;
    int32_t result;
    while ((result = iniReadLine(reader, &line, &length)) == 1) {
        IniClassifiedLine classified = iniClassifyLine(line, length, b.doc->parseOptions);
        if (classified.kind == IniLineKind::Header) {
            result = startSection(b, classified.name, classified.nameLength, reader.lineNumber);
        } else if (classified.kind == IniLineKind::Key) {
            result = addKeyLine(b, classified, reader.lineNumber);
        }
        if (result < 0) return result;
    }
    return result;
}

int32_t buildDocument(IniDocument* doc, IniLineReader& reader) {
    iniClearSections(doc);
    Builder b;
    b.doc = doc;
    int32_t result = readAll(b, reader);
    // Settling also on failure leaves every section owning its entries.
    settleCurrent(b);
    iniReleaseBytes(b.scratch);
    iniReleaseBytes(b.texts.slots);
    if (result < 0) return result;
    for (size_t i = 0; i < doc->sectionCount; ++i) {
        result = joinSection(doc, doc->sections[i]);
        if (result < 0) return result;
    }
    iniArenaTrimNewest(doc);
    return 0;
}

}  // namespace

int32_t iniPartNumber(const char* key, size_t* stemLength) {
    const char* marker = std::strstr(key, " Line");
    if (!marker) return 0;
    const char* digits = marker + 5;
    if (!*digits) return 0;
    int64_t number = 0;
    for (const char* d = digits; *d; ++d) {
        if (*d < '0' || *d > '9') return 0;
        number = number * 10 + (*d - '0');
        if (number > INT32_MAX) return 0;
    }
    *stemLength = static_cast<size_t>(marker - key);
    // Part number 0 is a part too; report it distinctly from "no part".
    return number == 0 ? -1 : static_cast<int32_t>(number);
}


int32_t iniLoadStream(IniDocument* doc, FILE* stream) {
    if (!doc || !stream) return IniResultReadError;
    IniLineReader* reader = static_cast<IniLineReader*>(iniAllocBytes(sizeof(IniLineReader)));
    if (!reader) return IniResultNoMemory;
    new (reader) IniLineReader();
    reader->stream = stream;
    reader->copyTo = doc;
    reader->buffer = static_cast<char*>(iniAllocBytes(kInitialLineBuffer));
    // The copy holds the file's bytes, the mark the reader skips included.
    doc->textCopySize = 0;
    int32_t result = IniResultNoMemory;
    if (reader->buffer) {
        reader->capacity = kInitialLineBuffer;
        // The byte-order mark is looked at in the first chunk, so that the
        // stream is read once from where it stands.
        result = iniStartReading(*reader);
        if (result == 0) result = buildDocument(doc, *reader);
    }
    iniFreeBytes(reader->buffer);
    iniFreeBytes(reader);
    return result;
}
