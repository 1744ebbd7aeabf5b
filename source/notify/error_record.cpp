// Error records: the merge rule, the buffer with its end marker, and the
// insertion of members in front of the closing brace being filled.
#include "notify/error_record.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kLargestCapacity = 0x7FFFFFFF;
constexpr uint32_t kFirstCapacity = 512;

// Bytes written for one input byte (2, 6 or 1), and the writing itself.
size_t escapedSize(unsigned char c) {
    if (c == '\b' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '"' || c == '\\') return 2;
    if ((c >= 0x01 && c <= 0x1F) || c == 0x7F) return 6;
    return 1;
}

size_t escapedLength(const char* text) {
    size_t length = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) length += escapedSize(*p);
    return length;
}

char* writeEscaped(char* out, const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        unsigned char c = *p;
        const char* pair = nullptr;
        switch (c) {
            case '\b': pair = "\\b"; break;
            case '\t': pair = "\\t"; break;
            case '\n': pair = "\\n"; break;
            case '\f': pair = "\\f"; break;
            case '\r': pair = "\\r"; break;
            case '"': pair = "\\\""; break;
            case '\\': pair = "\\\\"; break;
            default: break;
        }
        if (pair) {
            std::memcpy(out, pair, 2);
            out += 2;
        } else if (escapedSize(c) == 6) {
            char escape[7];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            std::memcpy(out, escape, 6);
            out += 6;
        } else {
            *out++ = static_cast<char>(c);
        }
    }
    return out;
}

// One member: its key and the text of its value, which is either a string
// to escape and quote or a literal (a number or "{}") copied as it is.
struct Member {
    const char* key;
    const char* value;
    bool quoted;

    size_t length() const {
        size_t valueLength = quoted ? escapedLength(value) + 2 : std::strlen(value);
        return escapedLength(key) + 3 + valueLength;
    }
    void write(char* out) const {
        *out++ = '"';
        out = writeEscaped(out, key);
        *out++ = '"';
        *out++ = ':';
        if (quoted) {
            *out++ = '"';
            out = writeEscaped(out, value);
            *out++ = '"';
        } else {
            std::memcpy(out, value, std::strlen(value));
        }
    }
};

bool needsComma(const char* brace, const char* text) {
    const char* p = brace;
    while (p > text && isJsonWhitespace(p[-1])) --p;
    return p > text && p[-1] != '{';
}

// Inserts `member` in front of the brace at `position`. Returns the moved
// brace, and in *start where the member (after its comma) begins; null
// with nothing written when the free room is too small.
char* insertMember(char* position, const char* text, const Member& member, char** start) {
    bool comma = needsComma(position, text);
    size_t needed = member.length() + (comma ? 1 : 0);
    size_t tail = std::strlen(position) + 1;  // up to and including the NUL
    const char* free = position + tail;
    // The zeros after the NUL end at the marker, so the count stops there.
    size_t room = 0;
    while (room < needed && free[room] == 0) ++room;
    if (room < needed) return nullptr;
    std::memmove(position + needed, position, tail);
    if (comma) *position = ',';
    *start = position + (comma ? 1 : 0);
    member.write(*start);
    return position + needed;
}

// Adds `member`, growing the text while it does not fit. Returns the
// cursor at the brace again and, in *start, where the member begins.
JsonCursor addMember(JsonCursor cursor, const Member& member, char** start) {
    while (cursor.position) {
        char* moved = insertMember(cursor.position, cursor.context->text, member, start);
        if (moved) {
            cursor.position = moved;
            return cursor;
        }
        cursor.position = cursor.grow ? cursor.grow(cursor.position, cursor.context) : nullptr;
    }
    return cursor;
}

JsonCursor addMember(JsonCursor cursor, const Member& member) {
    char* start;
    return addMember(cursor, member, &start);
}

uint32_t powerOfTwoAtLeast(uint32_t n) {
    uint32_t size = kFirstCapacity;
    while (size < n) size *= 2;
    return size;
}

}  // namespace

bool defaultResizeText(ErrorRecord* record, uint32_t newCapacity) {
    if (newCapacity == 0) {
        std::free(record->text);
        record->capacity = 0;
        record->text = nullptr;
        return true;
    }
    if (newCapacity <= record->capacity) return true;
    if (newCapacity > kLargestCapacity) return false;
    uint32_t size = powerOfTwoAtLeast(newCapacity);
    char* buffer = static_cast<char*>(std::malloc(size));
    if (!buffer) return false;
    std::memset(buffer, 0, size);
    if (record->text) {
        std::memcpy(buffer, record->text, std::strlen(record->text) + 1);
    } else {
        std::memcpy(buffer, "{}", 3);
    }
    buffer[size - 1] = kErrorTextEndMarker;
    std::free(record->text);
    record->capacity = size;
    record->text = buffer;
    return true;
}

void releaseText(ErrorRecord* record) {
    if (record->resizeText) record->resizeText(record, 0);
    record->capacity = 0;
    record->text = nullptr;
}

char* growText(char* position, ErrorRecord* record) {
    uint32_t before = record->capacity;
    uint32_t doubled = before * 2u - 4u;  // wraps for capacities below 2
    if (doubled > 0x7FFFFFFDu) return nullptr;
    size_t offset = static_cast<size_t>(position - record->text);
    uint32_t wanted = before * 2u - 2u;
    if (before < wanted && !record->resizeText(record, wanted)) return nullptr;
    // A buffer that did not grow would make the insertion retry forever.
    if (record->capacity <= before) return nullptr;
    if (!findTextEnd(record->text)) return nullptr;
    return record->text + offset;
}

bool setError(ErrorRecord* record, int32_t code, const ErrorSite& site) {
    if (record->code < 0) return false;  // the first error stays
    if (record->code == 0 ? code == 0 : code >= 0) return false;
    record->code = code;
    if (record->capacity < 4 && !record->resizeText(record, 4)) return true;
    std::memset(record->text, 0, record->capacity);
    std::memcpy(record->text, "{}", 2);
    record->text[record->capacity - 1] = kErrorTextEndMarker;

    char line[12];
    std::snprintf(line, sizeof line, "%i", static_cast<int>(site.line));
    JsonCursor cursor = {record->text + 1, growText, record};
    cursor = addString(cursor, "error_constant", site.errorConstant);
    cursor = addString(cursor, "file", site.file);
    cursor = addMember(cursor, Member{"line", line, false});
    if (site.component) addString(cursor, "component", site.component);
    return true;
}

JsonCursor beginDetails(ErrorRecord* record) {
    JsonCursor cursor = {nullptr, growText, record};
    if (record->capacity < 4 && !record->resizeText(record, 4)) return cursor;
    cursor.position = const_cast<char*>(findTextEnd(record->text));
    return cursor;
}

JsonCursor addObject(JsonCursor cursor, const char* key) {
    const Member object{key, "{}", false};
    char* start;
    cursor = addMember(cursor, object, &start);
    // The next members go inside the new object: at its closing brace,
    // which is the last byte of the member.
    if (cursor.position) cursor.position = start + object.length() - 1;
    return cursor;
}

JsonCursor addString(JsonCursor cursor, const char* key, const char* value) {
    return addMember(cursor, Member{key, value ? value : "", true});
}

JsonCursor addUnsigned(JsonCursor cursor, const char* key, uint32_t value) {
    char digits[12];
    std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(value));
    return addMember(cursor, Member{key, digits, false});
}

JsonCursor endObject(JsonCursor cursor) {
    // Past the outermost brace there is no object left to fill: writing
    // there would break the text, so the cursor ends instead.
    if (cursor.position) cursor.position = cursor.position[1] ? cursor.position + 1 : nullptr;
    return cursor;
}
