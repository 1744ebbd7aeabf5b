// The text form of a document: headers, " = " lines, long values split
// into numbered parts, CR LF line ends.
#include "ini/ini_internal.h"
#include "ini/ini_memory.h"

#include <cstring>
#include <new>

namespace {

struct Writer {
    FILE* stream;
    size_t used = 0;
    bool failed = false;
    char buffer[16384];
};

void drain(Writer& w) {
    if (w.used && !w.failed && std::fwrite(w.buffer, 1, w.used, w.stream) != w.used) w.failed = true;
    w.used = 0;
}

void putBytes(Writer& w, const char* bytes, size_t count) {
    while (count) {
        if (w.used == sizeof w.buffer) drain(w);
        size_t room = sizeof w.buffer - w.used;
        size_t take = count < room ? count : room;
        std::memcpy(w.buffer + w.used, bytes, take);
        w.used += take;
        bytes += take;
        count -= take;
    }
}

// The one routine every line goes through: each LF becomes CR LF.
void writeText(Writer& w, const char* text, size_t length) {
    while (length) {
        const char* lf = static_cast<const char*>(std::memchr(text, '\n', length));
        size_t run = lf ? static_cast<size_t>(lf - text) : length;
        putBytes(w, text, run);
        if (!lf) return;
        putBytes(w, "\r\n", 2);
        text += run + 1;
        length -= run + 1;
    }
}

void writeQuoted(Writer& w, const char* value, size_t length, int32_t quote) {
    char q = static_cast<char>(quote);
    if (quote) writeText(w, &q, 1);
    writeText(w, value, length);
    if (quote) writeText(w, &q, 1);
}

int32_t writeEntry(Writer& w, const IniDocument* doc, const IniEntry& entry) {
    const char* separator = (doc->writeOptions & IniSpacedEquals) ? " = " : "=";
    size_t separatorLength = std::strlen(separator);
    size_t keyLength = std::strlen(entry.key);
    size_t valueLength = std::strlen(entry.value);
    size_t lineLength = keyLength + separatorLength + valueLength + (entry.quote ? 2 : 0);
    bool fits = doc->lineWidth == -1 || (doc->lineWidth >= 0 && lineLength <= static_cast<size_t>(doc->lineWidth));
    if (fits) {
        writeText(w, entry.key, keyLength);
        writeText(w, separator, separatorLength);
        writeQuoted(w, entry.value, valueLength, entry.quote);
        writeText(w, "\n", 1);
        return 0;
    }
    long partLength = static_cast<long>(doc->lineWidth) - (entry.quote ? 14 : 12) - static_cast<long>(keyLength);
    if (partLength <= 0) return IniResultKeyTooLong;
    const char* rest = entry.value;
    size_t remaining = valueLength;
    for (int part = 1; remaining > 0; ++part) {
        size_t piece = remaining;
        if (remaining >= static_cast<size_t>(partLength)) {
            piece = static_cast<size_t>(partLength);
            if (doc->splitChar) {
                for (size_t i = piece; i > 0; --i) {
                    if (static_cast<unsigned char>(rest[i - 1]) == static_cast<unsigned>(doc->splitChar & 0xFF)) {
                        piece = i;
                        break;
                    }
                }
            }
        }
        char number[16];
        int numberLength = std::snprintf(number, sizeof number, " Line%04d", part);
        writeText(w, entry.key, keyLength);
        writeText(w, number, static_cast<size_t>(numberLength));
        writeText(w, separator, separatorLength);
        writeQuoted(w, rest, piece, entry.quote);
        writeText(w, "\n", 1);
        rest += piece;
        remaining -= piece;
    }
    return 0;
}

bool isNullSection(const IniSection* section) { return std::strcmp(section->name, "(null)") == 0; }

}  // namespace

int32_t iniWriteStream(IniDocument* doc, FILE* stream) {
    if (!doc || !stream) return IniResultWriteFailed;
    void* block = iniAllocBytes(sizeof(Writer));
    if (!block) return IniResultNoMemory;
    Writer* w = new (block) Writer;
    w->stream = stream;
    bool separate = (doc->writeOptions & IniSeparateNewSections) != 0;
    if (doc->writeOptions & IniWriteByteOrderMark) putBytes(*w, "\xEF\xBB\xBF", 3);
    int32_t result = 0;
    for (size_t i = 0; i < doc->sectionCount && result == 0; ++i) {
        const IniSection* section = doc->sections[i];
        if (separate && i > 0 && section->originLine == -1 && doc->sections[i - 1]->originLine >= 0)
            writeText(*w, "\n", 1);
        if (!isNullSection(section)) {
            writeText(*w, "[", 1);
            writeText(*w, section->name, std::strlen(section->name));
            writeText(*w, "]\n", 2);
        }
        for (size_t e = 0; e < section->entryCount && result == 0; ++e) {
            result = writeEntry(*w, doc, section->entries[e]);
        }
        bool last = i + 1 == doc->sectionCount;
        if (!last && !(separate && (section->originLine >= 0 || isNullSection(section)))) writeText(*w, "\n", 1);
        if (w->failed) result = IniResultWriteFailed;
    }
    if (result == 0) {
        drain(*w);
        if (w->failed || std::fflush(stream) != 0) result = IniResultWriteFailed;
    }
    iniFreeBytes(block);
    return result;
}
