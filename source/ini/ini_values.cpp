// Value access by section and key, and the escaping between a value's text
// form (what callers see) and its stored form (what the file holds).
#include "ini/ini_internal.h"
#include "ini/ini_memory.h"

#include <cstring>

namespace {

// The result buffer is never sized below this, so gets of short values reuse one block instead of
// resizing it each time.
constexpr size_t kMinimumResultBuffer = 256;
// A larger result buffer is kept until it exceeds the need by more than this, so values of similar
// length don't resize it on every get.
constexpr size_t kShrinkSlack = 1024;

// Returns -1 for anything that is no hex digit, the terminating zero included; unescapeInto relies
// on that to stop at the end of the text.
int hexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes `stored` into `out` (or only counts when out is null), at most
// `limit` characters, and returns the decoded length. Never reads past the
// terminator of `stored`.
size_t unescapeInto(const char* stored, char* out, size_t limit = SIZE_MAX) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(stored);
    size_t length = 0;
    // Set after a backslash whose partner has not been seen yet. A lone backslash at the very end
    // therefore produces no output.
    bool pending = false;
    for (; *p && length < limit; ++p) {
        unsigned char c = *p;
        if (!pending) {
            if (c == '\\') {
                pending = true;
                continue;
            }
        } else {
            pending = false;
            if (c == 'n') {
                c = '\n';
            } else if (c == 't') {
                c = '\t';
            } else if (c == 'x') {
                int high = hexDigit(p[1]);
                // The second digit is read only when the first was valid; otherwise p[1] may be
                // the terminator and p[2] would lie beyond it.
                int low = high >= 0 ? hexDigit(p[2]) : -1;
                if (low >= 0) {
                    // For \x41 high is 4 and low is 1, giving 65, the letter A. The two digits are
                    // skipped here and the x by the loop's own step.
                    c = static_cast<unsigned char>(high * 16 + low);
                    p += 2;
                }
                // An incomplete \x yields the x itself, like any other escape.
            }
        }
        if (out) out[length] = static_cast<char>(c);
        ++length;
    }
    // The terminator comes on top of the limit, so out must have room for limit + 1 bytes.
    if (out) out[length] = 0;
    return length;
}

// One byte grows to at most four (27 becomes \x1b), so out must hold four times the text length
// plus one. Single quotes and bytes from 128 up pass through unchanged.
size_t escapeInto(const char* text, char* out) {
    static const char hex[] = "0123456789abcdef";
    char* start = out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        unsigned char c = *p;
        if (c == '\t') {
            *out++ = '\\';
            *out++ = 't';
        } else if (c == '\n') {
            *out++ = '\\';
            *out++ = 'n';
        } else if (c == '"' || c == '\\') {
            *out++ = '\\';
            *out++ = static_cast<char>(c);
        } else if (c < 32 || c == 127) {
            *out++ = '\\';
            *out++ = 'x';
            *out++ = hex[c >> 4];
            *out++ = hex[c & 15];
        } else {
            *out++ = static_cast<char>(c);
        }
    }
    *out = 0;
    return static_cast<size_t>(out - start);
}

bool isEmptyName(const char* name) { return !name || !*name; }

char* trimmedCopy(const char* text) {
    const char* begin = text;
    const char* end = text + std::strlen(text);
    iniTrim(&begin, &end);
    return iniHeapCopy(begin, static_cast<size_t>(end - begin));
}

}  // namespace

// On success the caller owns *out and releases it with iniFreeText. Success is 0 here and in
// iniUnescape, while the get and put calls return 1.
int32_t iniEscape(const char* text, char** out) {
    if (!text) text = "";
    size_t length = std::strlen(text);
    char* stored = static_cast<char*>(iniAllocBytes(length * 4 + 1));
    if (!stored) return IniResultNoMemory;
    escapeInto(text, stored);
    *out = stored;
    return 0;
}

int32_t iniUnescape(const char* storedValue, char** out) {
    if (!storedValue) storedValue = "";
    // A first pass with no output buffer measures the decoded text, so the block fits it exactly;
    // the second pass fills it.
    char* text = static_cast<char*>(iniAllocBytes(unescapeInto(storedValue, nullptr) + 1));
    if (!text) return IniResultNoMemory;
    unescapeInto(storedValue, text);
    *out = text;
    return 0;
}

void iniFreeText(char* text) { iniFreeBytes(text); }

// A null document or an entry that is not found ends in iniGetEntryString, which sets *out to null
// and returns 0.
int32_t iniGetString(IniDocument* doc, const char* section, const char* key, const char** out) {
    IniEntry* entry = doc ? iniFindEntry(iniFindSection(doc, section), doc->caseSensitive, key) : nullptr;
    return iniGetEntryString(doc, entry, out);
}

// Decodes into the caller's own buffer, leaving the document's result buffer alone. Text cut off
// at the limit still returns 1.
int32_t iniCopyEntryText(const IniEntry* entry, char* out, size_t limit) {
    if (!entry || !out) return 0;
    unescapeInto(entry->value, out, limit);
    return 1;
}

// The returned text lives in the document's single result buffer, so the next get on the same
// document overwrites or moves it.
int32_t iniGetEntryString(IniDocument* doc, const IniEntry* entry, const char** out) {
    if (out) *out = nullptr;
    if (!doc || !out || !entry) return 0;
    // Decoding straight into the result buffer saves an allocation per get;
    // the decoded text is never longer than the stored one.
    size_t need = std::strlen(entry->value) + 1;
    // After a 5000-character value the buffer holds 5001 bytes; a get needing 11 then shrinks it,
    // as 11 + 1024 is below 5001, and the new size is 256.
    if (need > doc->resultBufferSize || need + kShrinkSlack < doc->resultBufferSize) {
        size_t size = need > kMinimumResultBuffer ? need : kMinimumResultBuffer;
        char* resized = static_cast<char*>(iniReallocBytes(doc->resultBuffer, size));
        if (!resized) return IniResultNoMemory;
        if (size > doc->resultBufferSize) std::memset(resized + doc->resultBufferSize, 0, size - doc->resultBufferSize);
        // Pointer and size change together and only after the resize succeeded, so a failure
        // leaves the document's old pair in place.
        doc->resultBuffer = resized;
        doc->resultBufferSize = size;
    }
    unescapeInto(entry->value, doc->resultBuffer);
    *out = doc->resultBuffer;
    return 1;
}

int32_t iniPutString(IniDocument* doc, const char* section, const char* key, const char* text) {
    if (!doc) return IniResultEmptyName;
    if (!text) text = "";
    // Board values are short: escape them on the stack.
    char local[512];
    size_t length = std::strlen(text);
    // Sized for the worst case of four bytes per character: up to 127 characters (509 bytes) fit
    // the local array, longer text goes to the heap.
    char* stored = length * 4 + 1 <= sizeof local ? local : static_cast<char*>(iniAllocBytes(length * 4 + 1));
    if (!stored) return IniResultNoMemory;
    escapeInto(text, stored);
    int32_t result = iniSetValue(doc, section, key, stored, '"');
    // Freeing is possible at once because iniSetValue stores a copy of its own.
    if (stored != local) iniFreeBytes(stored);
    return result;
}

// Takes text already in stored form. A new section stays outside the document until its entry is
// complete, so a failure before that can simply release it.
int32_t iniSetValue(IniDocument* doc, const char* section, const char* key, const char* storedValue,
                    int32_t quote) {
    if (!doc || isEmptyName(section) || isEmptyName(key)) return IniResultEmptyName;
    if (!storedValue) storedValue = "";
    ++doc->changeCount;  // before anything changes, also when a later step fails
    IniSection* target = iniFindSection(doc, section);
    IniSection* created = nullptr;
    if (!target) {
        created = static_cast<IniSection*>(iniAllocZeroed(sizeof(IniSection)));
        if (!created || !(created->name = trimmedCopy(section))) {
            iniFreeBytes(created);
            doc->cachedSection = nullptr;
            return IniResultNoMemory;
        }
        created->nameHash = iniHashName(created->name);
        created->ownsName = 1;
        // Marks the section as not read from a file; the writer uses this to set new sections
        // apart and to decide on the header of a leading "(null)" section.
        created->originLine = -1;
        target = created;
    }
    // Copied before any old value is freed, so storedValue may point into the very entry being
    // replaced.
    char* value = trimmedCopy(storedValue);
    if (!value) {
        iniReleaseSection(created);
        doc->cachedSection = nullptr;
        return IniResultNoMemory;
    }
    uint32_t keyHash = iniHashName(key);
    // Without unique names no lookup is made and every put appends another entry, even for a key
    // already present.
    size_t position = doc->uniqueNames ? iniFindEntryHashed(target, doc->caseSensitive, key, keyHash) : SIZE_MAX;
    IniEntry* entry;
    if (position != SIZE_MAX) {
        entry = &target->entries[position];
        // Only a value with its own allocation is freed; the flag set below makes the new copy one
        // of those.
        if (entry->ownsValue) iniFreeBytes(entry->value);
        entry->value = value;
        entry->ownsValue = 1;
    } else {
        IniEntry fresh = {};
        fresh.key = trimmedCopy(key);
        if (!fresh.key) {
            iniFreeBytes(value);
            iniReleaseSection(created);
            doc->cachedSection = nullptr;
            return IniResultNoMemory;
        }
        fresh.value = value;
        fresh.keyHash = keyHash;
        fresh.originLine = -1;
        fresh.ownsKey = fresh.ownsValue = 1;
        // Until the append succeeds, the key and value copies still belong to this function and
        // have to be freed here.
        if (!iniAppendEntry(target, fresh)) {
            iniFreeBytes(fresh.key);
            iniFreeBytes(value);
            iniReleaseSection(created);
            return 0;
        }
        entry = &target->entries[target->entryCount - 1];
    }
    // The writer puts this character on both sides of the value; 0 writes it bare.
    entry->quote = quote;
    // Makes the writer check this section for bare values that a plain line could not hold, since
    // a caller's value may be one.
    target->ownsTexts = 1;
    if (created && !iniAppendSection(doc, created)) {
        iniReleaseSection(created);
        return 0;
    }
    doc->cachedSection = target;
    return 1;
}

int32_t iniRemoveEntry(IniDocument* doc, const char* section, const char* key) {
    if (!doc) return 0;
    IniSection* target = iniFindSection(doc, section);
    size_t position = iniFindEntryPosition(target, doc->caseSensitive, key);
    if (position == SIZE_MAX) return 0;
    ++doc->changeCount;
    // The entry is saved first because the move overwrites its slot, and its texts are freed last,
    // so key may point at the removed entry's own key.
    IniEntry removed = target->entries[position];
    std::memmove(&target->entries[position], &target->entries[position + 1],
                 (target->entryCount - position - 1) * sizeof(IniEntry));
    --target->entryCount;
    // Entries behind the removed one have moved down by one, so positions remembered for them no
    // longer match.
    iniForgetEntryIndex(target);
    if (removed.ownsKey) iniFreeBytes(removed.key);
    if (removed.ownsValue) iniFreeBytes(removed.value);
    return 1;
}
