// A scanner that checks a JSON text in place and finds the closing bracket
// of its top-level object or array. It allocates nothing.
#include "notify/error_record.h"

#include <cstring>

namespace {

// Our own texts nest two levels; far deeper input is refused rather than
// allowed to exhaust the stack.
constexpr int kDeepestNesting = 256;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

const char* skipWhitespace(const char* p) {
    while (isJsonWhitespace(*p)) ++p;
    return p;
}

// Each scanner takes the first byte of its kind and returns the byte after
// it, or null when the text is not of that kind.
const char* scanValue(const char* p, int depth);

const char* scanString(const char* p) {
    if (*p != '"') return nullptr;
    for (++p;; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"') return p + 1;
        if (c < 0x20) return nullptr;  // a control byte, or the end of the text
        if (c != '\\') continue;
        char escaped = *++p;
        if (escaped == 'u') {
            for (int i = 1; i <= 4; ++i)
                if (!isHex(p[i])) return nullptr;
            p += 4;
        } else if (!std::strchr("\"/\\bfnrt", escaped) || escaped == 0) {
            return nullptr;
        }
    }
}

const char* scanDigits(const char* p) {
    while (isDigit(*p)) ++p;
    return p;
}

const char* scanNumber(const char* p) {
    if (*p != '-' && !isDigit(*p)) return nullptr;
    const char* digits = *p == '-' ? p + 1 : p;
    p = scanDigits(digits);
    if (p == digits) return nullptr;
    if (*p == '.') {
        const char* fraction = p + 1;
        p = scanDigits(fraction);
        if (p == fraction) return nullptr;
    }
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-') ++p;
        const char* exponent = p;
        p = scanDigits(exponent);
        if (p == exponent) return nullptr;
    }
    return p;
}

// Returns the closing brace of the object.
const char* scanObjectEnd(const char* p, int depth) {
    if (*p != '{' || depth > kDeepestNesting) return nullptr;
    p = skipWhitespace(p + 1);
    if (*p == '}') return p;
    for (;;) {
        p = scanString(p);
        if (!p) return nullptr;
        p = skipWhitespace(p);
        if (*p != ':') return nullptr;
        p = scanValue(skipWhitespace(p + 1), depth);
        if (!p) return nullptr;
        p = skipWhitespace(p);
        if (*p == '}') return p;
        if (*p != ',') return nullptr;  // includes the end of the text
        p = skipWhitespace(p + 1);
    }
}

// Returns the closing bracket of the array.
const char* scanArrayEnd(const char* p, int depth) {
    if (*p != '[' || depth > kDeepestNesting) return nullptr;
    p = skipWhitespace(p + 1);
    if (*p == ']') return p;
    for (;;) {
        p = scanValue(p, depth);
        if (!p) return nullptr;
        p = skipWhitespace(p);
        if (*p == ']') return p;
        if (*p != ',') return nullptr;
        p = skipWhitespace(p + 1);
    }
}

const char* scanLiteral(const char* p, const char* word) {
    size_t length = std::strlen(word);
    return std::strncmp(p, word, length) == 0 ? p + length : nullptr;
}

const char* scanValue(const char* p, int depth) {
    const char* end;
    if ((end = scanString(p)) || (end = scanNumber(p))) return end;
    if ((end = scanObjectEnd(p, depth + 1)) || (end = scanArrayEnd(p, depth + 1))) return end + 1;
    if ((end = scanLiteral(p, "true")) || (end = scanLiteral(p, "false"))) return end;
    return scanLiteral(p, "null");
}

}  // namespace

const char* findTextEnd(const char* text) {
    if (!text) return nullptr;
    if (*text == '{') return scanObjectEnd(text, 0);
    if (*text == '[') return scanArrayEnd(text, 0);
    return nullptr;
}
