// The line reader and the line classifier of the parser.
#include "ini/ini_lines.h"

#include "ini/ini_internal.h"
#include "ini/ini_memory.h"

#include <cstring>

namespace {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the line scan takes the first byte of a word to be its lowest"
#endif

inline bool isLineEnd(unsigned char c) { return c == '\r' || c == '\n' || c == 0; }

// The first CR, LF or NUL at or after p, eight bytes at a time (the chunk's
// terminator ends every scan). In each mask the lowest set bit marks the
// first matching byte exactly; bits above it may be false.
inline const char* findLineEnd(const char* p) {
    const uint64_t ones = 0x0101010101010101ull;
    for (;; p += 8) {
        uint64_t word = iniLoadWord(p);
        uint64_t cr = word ^ (ones * '\r');
        uint64_t lf = word ^ (ones * '\n');
        uint64_t found = (((word - ones) & ~word) | ((cr - ones) & ~cr) | ((lf - ones) & ~lf)) & (ones * 0x80);
        if (found) return p + (__builtin_ctzll(found) >> 3);
    }
}

// Returns false at the end of the stream; *result is then 0 or the failure.
bool refill(IniLineReader& reader, int32_t* result) {
    reader.position = 0;
    reader.length = std::fread(reader.chunk, 1, kIniChunkSize, reader.stream);
    reader.chunk[reader.length] = 0;
    if (reader.copyTo) iniKeepTextCopy(reader.copyTo, reader.chunk, reader.length);
    if (std::ferror(reader.stream)) {
        *result = IniResultReadError;
        return false;
    }
    *result = 0;
    return reader.length > 0;
}

bool appendToBuffer(IniLineReader& reader, const char* bytes, size_t count) {
    // One spare byte so that the classifier can terminate the last piece.
    size_t needed = reader.used + count + 1;
    if (needed > reader.capacity) {
        // A reader set up without a buffer starts one here.
        size_t capacity = reader.capacity ? reader.capacity : 256;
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

}  // namespace

int32_t iniStartReading(IniLineReader& reader) {
    int32_t result;
    if (!refill(reader, &result)) return result;
    const unsigned char* head = reinterpret_cast<const unsigned char*>(reader.chunk);
    size_t count = reader.length;
    if (count >= 4 && ((head[0] == 0 && head[1] == 0 && head[2] == 0xFE && head[3] == 0xFF) ||
                       (head[0] == 0xFF && head[1] == 0xFE && head[2] == 0 && head[3] == 0)))
        return IniResultRefusedEncoding;
    if (count >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF)))
        return IniResultRefusedEncoding;
    if (count >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) reader.position = 3;
    return 0;
}

int32_t iniReadLine(IniLineReader& reader, char** line, size_t* lineLength) {
    reader.used = 0;
    bool skipped = reader.pairTaken;
    reader.pairTaken = false;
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
        if (reader.used == 0 && !skipped && reader.lineNumber > 0 && isLineEnd(first) && first != reader.lastEnd) {
            // The second byte of a CR LF or LF CR pair (there is no pair
            // before the first line).
            ++reader.position;
            skipped = true;
            continue;
        }
        // The terminator after the chunk stops the scan like a NUL byte in
        // it, which also ends a line.
        size_t start = reader.position;
        const char* end = findLineEnd(reader.chunk + start);
        size_t count = static_cast<size_t>(end - (reader.chunk + start));
        reader.position = start + count;
        if (reader.position == reader.length) {
            if (!appendToBuffer(reader, reader.chunk + start, count)) return IniResultNoMemory;
            continue;
        }
        reader.lastEnd = static_cast<unsigned char>(reader.chunk[reader.position]);
        ++reader.position;
        ++reader.lineNumber;
        // The second byte of a pair is taken with the first when the chunk
        // holds it (the next call skips no other byte then).
        if (reader.position < reader.length) {
            unsigned char after = static_cast<unsigned char>(reader.chunk[reader.position]);
            if (isLineEnd(after) && after != reader.lastEnd) {
                ++reader.position;
                reader.pairTaken = true;
            }
        }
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


IniClassifiedLine iniClassifyLine(char* line, size_t length, uint32_t options) {
    IniClassifiedLine out;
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
        out.kind = IniLineKind::Header;
        out.name = p;
        out.nameLength = static_cast<size_t>(nameEnd - p);
        return out;
    }
    size_t separatorLength = 1;
    char* separator;
    if (options & IniLenientSyntax) {
        separator = p;
        while (separator < end && *separator != '=' && *separator != ':') ++separator;
    } else {
        separator = static_cast<char*>(std::memchr(p, '=', end - p));
        if (!separator) separator = end;
    }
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
    out.kind = IniLineKind::Key;
    out.name = p;
    out.nameLength = static_cast<size_t>(keyEnd - p);
    out.value = const_cast<char*>(valueBegin);
    out.valueLength = valueLength;
    out.quote = quote;
    return out;
}
