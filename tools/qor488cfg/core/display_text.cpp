#include "core/display_text.h"

#include <cstdio>

namespace {

void escapeByte(unsigned char c, std::string& out) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
    out += escaped;
}

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the UTF-8 character at `at` (1 to 4), or 0 when the bytes
// there are not one (overlong, a surrogate, above U+10FFFF, cut short).
size_t utf8CharacterLength(const std::string& text, size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return 1;
    size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                                     : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i)
        if (!continuation(static_cast<unsigned char>(text[at + i]))) return 0;
    const unsigned char second = static_cast<unsigned char>(text[at + 1]);
    // Overlong forms, UTF-16 surrogates and what lies above U+10FFFF.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

}  // namespace

std::string displayText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            escapeByte(c, out);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            size_t length = utf8CharacterLength(text, at);
            // U+0080 to U+009F are the C1 controls, which terminals obey in UTF-8 too.
            bool c1 = length == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
            if (length == 0 || c1) {
                for (size_t i = 0; i < (c1 ? 2 : 1); ++i) escapeByte(static_cast<unsigned char>(text[at + i]), out);
                at += c1 ? 2 : 1;
            } else {
                out.append(text, at, length);
                at += length;
            }
            continue;
        }
        ++at;
    }
    return out;
}
