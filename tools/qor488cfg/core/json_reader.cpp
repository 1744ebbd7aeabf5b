/*
 * Parses a JSON text into a tree of JsonValue by recursive descent. readJson runs a Reader, whose
 * value method picks a branch by the next character; object and array call it again for their
 * contents. All of them share one position that moves forward through the text. The first failure
 * returns false through every open level, and document then adds a line number to its reason.
 */
#include "core/json_reader.h"

#include <cstdint>
#include <cstring>

namespace {

// Far deeper than any document of ours; bounds the recursion on bad input.
constexpr int kDeepestNesting = 64;

class Reader {
public:
    explicit Reader(const std::string& text) : text_(text) {}

    bool document(JsonValue& root, std::string& error) {
        bool ok = value(root, 0);
        skipBlanks();
        // A complete value may be followed by blanks alone, so a second value or a stray bracket
        // is refused.
        if (ok && at_ != text_.size()) ok = fail("text after the end of the document");
        if (!ok) error = "line " + std::to_string(line_) + ": " + error_;
        return ok;
    }

private:
    bool fail(const std::string& why) {
        // The first reason wins, being the most exact: bad digits in the second half of a
        // surrogate pair are reported as such, although string then fails with its own message.
        if (error_.empty()) error_ = why;
        return false;
    }

    // Gives 0 at the end of the text, so callers can compare without a bounds check. A real NUL
    // byte looks the same; value tells them apart by the position.
    char peek() const { return at_ < text_.size() ? text_[at_] : 0; }

    void skipBlanks() {
        for (; at_ < text_.size(); ++at_) {
            char c = text_[at_];
            if (c == '\n')
                ++line_;
            else if (c != ' ' && c != '\t' && c != '\r')
                break;
        }
    }

    bool literal(const char* word) {
        size_t length = std::strlen(word);
        // What follows the word is not examined: in "truex" the x is left for the caller to
        // refuse.
        if (text_.compare(at_, length, word) != 0) return fail("not a JSON value");
        at_ += length;
        return true;
    }

    bool value(JsonValue& out, int depth) {
        // The root has depth 0. A value at depth 64 is still read, and one at depth 65 is refused,
        // even a plain number.
        if (depth > kDeepestNesting) return fail("nested too deeply");
        skipBlanks();
        // Blanks go first, so that the line recorded is the one where the value itself begins.
        out.line = line_;
        char c = peek();
        if (c == '{') return object(out, depth);
        if (c == '[') return array(out, depth);
        if (c == '"') {
            out.kind = JsonValue::Kind::String;
            return string(out.text);
        }
        if (c == '-' || (c >= '0' && c <= '9')) return number(out);
        if (c == 't' || c == 'f') {
            out.kind = JsonValue::Kind::Boolean;
            out.boolean = c == 't';
            return literal(c == 't' ? "true" : "false");
        }
        if (c == 'n') return literal("null");
        return fail(at_ == text_.size() ? "the document ends early" : "not a JSON value");
    }

    bool object(JsonValue& out, int depth) {
        out.kind = JsonValue::Kind::Object;
        ++at_;
        skipBlanks();
        // The empty object is handled apart because the loop demands a name on each round. That
        // also refuses a comma before the closing brace.
        if (peek() == '}') return ++at_, true;
        for (;;) {
            skipBlanks();
            std::string name;
            if (peek() != '"') return fail("a member name in double quotes expected");
            if (!string(name)) return false;
            if (out.member(name)) return fail("member \"" + name + "\" appears twice");
            skipBlanks();
            if (peek() != ':') return fail("':' expected after \"" + name + "\"");
            ++at_;
            // The member is added first and its value built in place. The reference stays valid
            // because this object gains no other member until value returns.
            out.members.emplace_back(name, JsonValue());
            if (!value(out.members.back().second, depth + 1)) return false;
            skipBlanks();
            char c = peek();
            ++at_;
            if (c == '}') return true;
            if (c != ',') return fail("',' or '}' expected");
        }
    }

    bool array(JsonValue& out, int depth) {
        out.kind = JsonValue::Kind::Array;
        ++at_;
        skipBlanks();
        if (peek() == ']') return ++at_, true;
        for (;;) {
            out.items.emplace_back();
            if (!value(out.items.back(), depth + 1)) return false;
            skipBlanks();
            // At the end of the text c is 0, which matches neither case and so fails.
            char c = peek();
            ++at_;
            if (c == ']') return true;
            if (c != ',') return fail("',' or ']' expected");
        }
    }

    bool number(JsonValue& out) {
        out.kind = JsonValue::Kind::Number;
        size_t start = at_;
        auto digits = [&] {
            size_t from = at_;
            while (peek() >= '0' && peek() <= '9') ++at_;
            return at_ > from;
        };
        if (peek() == '-') ++at_;
        // A leading zero stands alone: 012 ends as the number 0, and the caller then refuses the
        // 1.
        if (peek() == '0')
            ++at_;
        else if (!digits())
            return fail("a number expected");
        // The comma operator steps over the point before digits are looked for, so "1." fails.
        if (peek() == '.' && (++at_, !digits())) return fail("digits expected after the decimal point");
        if (peek() == 'e' || peek() == 'E') {
            ++at_;
            if (peek() == '+' || peek() == '-') ++at_;
            if (!digits()) return fail("digits expected in the exponent");
        }
        // The number is kept as written, so no rounding or range limit applies here: -1.50 stays
        // "-1.50".
        out.text = text_.substr(start, at_ - start);
        return true;
    }

    // Starts just after the u and moves past four digits; 00e9 gives 14 * 16 + 9 = 233.
    bool hex4(uint32_t& code) {
        code = 0;
        for (int i = 0; i < 4; ++i, ++at_) {
            char c = peek();
            int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
            if (digit < 0) return fail("four hexadecimal digits expected after \\u");
            code = code * 16 + static_cast<uint32_t>(digit);
        }
        return true;
    }

    // The lead byte shows the length and each further byte carries six bits. U+00E9 becomes 0xC0 |
    // 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
    static void appendUtf8(std::string& out, uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // Enters at the opening quote and leaves just past the closing one. The decoded text is
    // appended, so out should come in empty.
    bool string(std::string& out) {
        ++at_;
        for (;;) {
            if (at_ >= text_.size()) return fail("a string is not closed");
            // Unsigned, so that bytes from 0x80 up are not taken for negative values and refused
            // as control bytes below.
            unsigned char c = static_cast<unsigned char>(text_[at_++]);
            if (c == '"') return true;
            if (c < 0x20) return fail("a control byte inside a string (write it as \\n, \\t or \\u00XX)");
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            char escaped = peek();
            ++at_;
            const char* plain = std::strchr("\"\\/bfnrt", escaped);
            // strchr also finds the terminating NUL, hence the test of escaped, which is 0 at the
            // end of the text. The two lists run in parallel: n is at index 5 in the first, and
            // index 5 of the second is a line feed.
            if (escaped && plain) {
                out += "\"\\/\b\f\n\r\t"[plain - "\"\\/bfnrt"];
                continue;
            }
            if (escaped != 'u') return fail("an unknown escape in a string");
            uint32_t code;
            if (!hex4(code)) return false;
            if (code >= 0xD800 && code < 0xDC00) {
                uint32_t low;
                if (text_.compare(at_, 2, "\\u") != 0) return fail("a lone surrogate in a string");
                at_ += 2;
                if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return fail("a lone surrogate in a string");
                // Each half gives ten bits: D83D and DE00 make 0x10000 + 0xF400 + 0x200 = 0x1F600.
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            } else if (code >= 0xDC00 && code <= 0xDFFF) {
                return fail("a lone surrogate in a string");
            }
            if (code == 0) return fail("a NUL byte cannot be stored in gpib.ini");
            appendUtf8(out, code);
        }
    }

    const std::string& text_;
    size_t at_ = 0;
    // Counted in skipBlanks alone. That is enough, because a raw line end inside a string is
    // refused.
    int line_ = 1;
    std::string error_;
};

}  // namespace

// The pointer leads into members and holds until that list changes; null means there is no such
// name.
const JsonValue* JsonValue::member(const std::string& name) const {
    for (const auto& [key, value] : members)
        if (key == name) return &value;
    return nullptr;
}

// root is filled while parsing, so after false it may hold part of the tree. Pass a fresh value,
// since members and items are appended.
bool readJson(const std::string& text, JsonValue& root, std::string& error) {
    return Reader(text).document(root, error);
}
