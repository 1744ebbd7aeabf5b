// Reading a stream line by line and classifying each line, for the parser.
#ifndef QOR488CONFIG_INI_LINES_H
#define QOR488CONFIG_INI_LINES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr size_t kIniChunkSize = 2084;

struct IniDocument;

struct IniLineReader {
    FILE* stream;
    // The terminator that stops scans follows the bytes read, and the word
    // scans read it in may reach seven bytes past it.
    char chunk[kIniChunkSize + 8] = {};
    size_t position = 0;
    size_t length = 0;
    unsigned char lastEnd = 0;  // the byte that ended the previous line
    bool pairTaken = false;     // the previous line end's second byte is read
    char* buffer = nullptr;     // for lines that straddle chunks
    size_t capacity = 0;
    size_t used = 0;
    int32_t lineNumber = 0;
    IniDocument* copyTo = nullptr;  // whose text copy gets the bytes read
};

// Reads the first chunk and steps over a UTF-8 byte-order mark: 0, or
// IniResultRefusedEncoding for a UTF-16 or UTF-32 mark, or a read failure.
int32_t iniStartReading(IniLineReader& reader);

// Returns 1 with a line (writable, one byte past it writable too), 0 when
// the stream has ended, or a negative result code.
int32_t iniReadLine(IniLineReader& reader, char** line, size_t* lineLength);

enum class IniLineKind { Skip, Header, Key };

struct IniClassifiedLine {
    IniLineKind kind = IniLineKind::Skip;
    char* name = nullptr;  // header name or key, trimmed and terminated in place
    size_t nameLength = 0;
    char* value = nullptr;
    size_t valueLength = 0;
    int32_t quote = 0;
};

IniClassifiedLine iniClassifyLine(char* line, size_t length, uint32_t parseOptions);

#endif
