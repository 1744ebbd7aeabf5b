// The parser: read a line, classify it, act on it. Afterwards the values
// that the writer split over numbered " Line" keys are joined again.
#include "ini/ini_internal.h"
#include "ini/ini_memory.h"

#include <cstring>
#include <new>

namespace {

constexpr size_t kChunkSize = 2084;
constexpr size_t kInitialLineBuffer = 256;

bool isLineEnd(unsigned char c) { return c == '\r' || c == '\n' || c == 0; }

struct LineReader {
    FILE* stream;
    char chunk[kChunkSize];
    size_t position = 0;
    size_t length = 0;
    unsigned char lastEnd = 0;  // the byte that ended the previous line
    char* buffer = nullptr;     // for lines that straddle chunks
    size_t capacity = 0;
    size_t used = 0;
    int32_t lineNumber = 0;
};

// Returns false at the end of the stream; *result is then 0 or the failure.
bool refill(LineReader& reader, int32_t* result) {
    reader.position = 0;
    reader.length = std::fread(reader.chunk, 1, kChunkSize, reader.stream);
    if (std::ferror(reader.stream)) {
        *result = IniResultReadError;
        return false;
    }
    *result = 0;
    return reader.length > 0;
}

bool appendToBuffer(LineReader& reader, const char* bytes, size_t count) {
    // One spare byte so that the classifier can terminate the last piece.
    size_t needed = reader.used + count + 1;
    if (needed > reader.capacity) {
        size_t capacity = reader.capacity;
        while (capacity < needed) capacity *= 2;
        char* grown = static_cast<char*>(iniReallocBytes(reader.buffer, capacity));
        if (!grown) return false;
        reader.buffer = grown;
        reader.capacity = capacity;
    }
    std::memcpy(reader.buffer + reader.used, bytes, count);
    reader.used += count;
    return true;
}

// Returns 1 with a line (writable, one byte past it writable too), 0 when
// the stream has ended, or a negative failure.
int32_t readLine(LineReader& reader, char** line, size_t* lineLength) {
    reader.used = 0;
    bool skipped = false;
    for (;;) {
        if (reader.position == reader.length) {
            int32_t result;
            if (!refill(reader, &result)) {
                if (result < 0) return result;
                if (reader.used == 0) return 0;
                *line = reader.buffer;
                *lineLength = reader.used;
                ++reader.lineNumber;
                return 1;
            }
        }
        unsigned char first = static_cast<unsigned char>(reader.chunk[reader.position]);
        if (reader.used == 0 && !skipped && isLineEnd(first) && first != reader.lastEnd) {
            // The second byte of a CR LF or LF CR pair.
            ++reader.position;
            skipped = true;
            continue;
        }
        size_t start = reader.position;
        while (reader.position < reader.length &&
               !isLineEnd(static_cast<unsigned char>(reader.chunk[reader.position])))
            ++reader.position;
        size_t count = reader.position - start;
        if (reader.position == reader.length) {
            if (!appendToBuffer(reader, reader.chunk + start, count)) return IniResultNoMemory;
            continue;
        }
        reader.lastEnd = static_cast<unsigned char>(reader.chunk[reader.position]);
        ++reader.position;
        ++reader.lineNumber;
        if (reader.used == 0) {
            *line = reader.chunk + start;
            *lineLength = count;
            return 1;
        }
        if (!appendToBuffer(reader, reader.chunk + start, count)) return IniResultNoMemory;
        *line = reader.buffer;
        *lineLength = reader.used;
        return 1;
    }
}

enum class LineKind { Skip, Header, Key };

struct Classified {
    LineKind kind = LineKind::Skip;
    char* name = nullptr;  // header name or key, terminated in place
    char* value = nullptr;
    size_t valueLength = 0;
    int32_t quote = 0;
};

Classified classifyLine(char* line, size_t length, uint32_t options) {
    Classified out;
    char* p = line;
    char* end = line + length;
    while (p < end && iniIsSpace(static_cast<unsigned char>(*p))) ++p;
    if (p == end || *p == ';') return out;
    if (*p == '[') {
        ++p;
        while (p < end && iniIsSpace(static_cast<unsigned char>(*p))) ++p;
        char* close = static_cast<char*>(std::memchr(p, ']', end - p));
        if (!close) return out;
        char* nameEnd = close;
        while (nameEnd > p && iniIsSpace(static_cast<unsigned char>(nameEnd[-1]))) --nameEnd;
        if (nameEnd == p) return out;
        *nameEnd = 0;
        out.kind = LineKind::Header;
        out.name = p;
        return out;
    }
    char* separator = p;
    size_t separatorLength = 1;
    bool lenient = (options & IniLenientSyntax) != 0;
    while (separator < end && *separator != '=' && !(lenient && *separator == ':')) ++separator;
    if (separator == end) return out;
    if (*separator == ':' && separator + 1 < end && separator[1] == '=') separatorLength = 2;
    char* keyEnd = separator;
    while (keyEnd > p && iniIsSpace(static_cast<unsigned char>(keyEnd[-1]))) --keyEnd;
    if (keyEnd == p) return out;
    const char* valueBegin = separator + separatorLength;
    const char* valueEnd = end;
    iniTrim(&valueBegin, &valueEnd);
    if (valueBegin == valueEnd && !(options & IniAllowEmptyValues)) return out;
    size_t valueLength = valueEnd - valueBegin;
    int32_t quote = 0;
    if (valueLength >= 2 && (options & IniStripDoubleQuotes) && *valueBegin == '"' && valueEnd[-1] == '"') {
        quote = '"';
    } else if (valueLength >= 2 && (options & IniStripSingleQuotes) && *valueBegin == '\'' &&
               valueEnd[-1] == '\'') {
        quote = '\'';
    }
    if (quote) {
        ++valueBegin;
        valueLength -= 2;
    }
    *keyEnd = 0;
    out.kind = LineKind::Key;
    out.name = p;
    out.value = const_cast<char*>(valueBegin);
    out.valueLength = valueLength;
    out.quote = quote;
    return out;
}

int32_t startSection(IniDocument* doc, const char* name, int32_t lineNumber, IniSection** current) {
    IniSection* section = doc->uniqueNames ? iniLookupSection(doc, name) : nullptr;
    if (!section) {
        section = static_cast<IniSection*>(iniAllocZeroed(sizeof(IniSection)));
        if (!section) return IniResultNoMemory;
        section->name = iniArenaCopy(&doc->arena, name, std::strlen(name));
        if (!section->name || !iniAppendSection(doc, section)) {
            iniReleaseSection(section);
            return IniResultNoMemory;
        }
    }
    section->originLine = lineNumber;
    *current = section;
    return 0;
}

int32_t addKeyLine(IniDocument* doc, IniSection** current, const Classified& line, int32_t lineNumber) {
    if (!*current) {
        if (!(doc->parseOptions & IniLenientSyntax)) return 0;
        int32_t result = startSection(doc, "(null)", -1, current);
        if (result < 0) return result;
        // A "(null)" section is always new, as the header rule does not apply.
        (*current)->originLine = -1;
    }
    IniSection* section = *current;
    char* value = iniArenaCopy(&doc->arena, line.value, line.valueLength);
    if (!value) return IniResultNoMemory;
    if (doc->uniqueNames) {
        size_t position = iniFindEntryPosition(section, doc->caseSensitive, line.name);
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
    IniEntry entry = {};
    entry.key = iniArenaCopy(&doc->arena, line.name, std::strlen(line.name));
    if (!entry.key) return IniResultNoMemory;
    entry.value = value;
    entry.originLine = lineNumber;
    entry.quote = line.quote;
    return iniAppendEntry(section, entry) ? 0 : IniResultNoMemory;
}

// The part number of a split-value key, or 0 when the key is no part.
int32_t partNumber(const char* key, size_t* stemLength) {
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

int32_t joinSection(IniDocument* doc, IniSection* section) {
    size_t write = 0;
    bool changed = false;
    for (size_t read = 0; read < section->entryCount;) {
        size_t stem = 0;
        int32_t number = partNumber(section->entries[read].key, &stem);
        size_t runEnd = read + 1;
        if (number == 1) {
            size_t ignored;
            while (runEnd < section->entryCount) {
                int32_t next = partNumber(section->entries[runEnd].key, &ignored);
                if (next == 0 || next == 1) break;
                ++runEnd;
            }
            size_t total = 0;
            for (size_t i = read; i < runEnd; ++i) total += std::strlen(section->entries[i].value);
            IniEntry joined = section->entries[read];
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

int32_t buildDocument(IniDocument* doc, LineReader& reader) {
    iniClearSections(doc);
    IniSection* current = nullptr;
    char* line;
    size_t length;
    int32_t result;
    while ((result = readLine(reader, &line, &length)) == 1) {
        Classified classified = classifyLine(line, length, doc->parseOptions);
        if (classified.kind == LineKind::Header) {
            result = startSection(doc, classified.name, reader.lineNumber, &current);
        } else if (classified.kind == LineKind::Key) {
            result = addKeyLine(doc, &current, classified, reader.lineNumber);
        }
        if (result < 0) return result;
    }
    if (result < 0) return result;
    for (size_t i = 0; i < doc->sectionCount; ++i) {
        result = joinSection(doc, doc->sections[i]);
        if (result < 0) return result;
    }
    return 0;
}

}  // namespace

int32_t iniLoadStream(IniDocument* doc, FILE* stream) {
    if (!doc || !stream) return IniResultReadError;
    unsigned char head[4];
    size_t count = std::fread(head, 1, 4, stream);
    if (std::ferror(stream)) return IniResultReadError;
    if (count == 4 && ((head[0] == 0 && head[1] == 0 && head[2] == 0xFE && head[3] == 0xFF) ||
                       (head[0] == 0xFF && head[1] == 0xFE && head[2] == 0 && head[3] == 0)))
        return IniResultRefusedEncoding;
    long start = (count >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) ? 3 : 0;
    if (count >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF)))
        return IniResultRefusedEncoding;
    int seek = std::fseek(stream, start, SEEK_SET);
    if (seek < 0) return seek;

    LineReader* reader = static_cast<LineReader*>(iniAllocBytes(sizeof(LineReader)));
    if (!reader) return IniResultNoMemory;
    new (reader) LineReader();
    reader->stream = stream;
    reader->buffer = static_cast<char*>(iniAllocBytes(kInitialLineBuffer));
    int32_t result = IniResultNoMemory;
    if (reader->buffer) {
        reader->capacity = kInitialLineBuffer;
        result = buildDocument(doc, *reader);
    }
    iniFreeBytes(reader->buffer);
    iniFreeBytes(reader);
    return result;
}
