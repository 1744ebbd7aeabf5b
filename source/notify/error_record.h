// Error records: a status code and a JSON object saying which error was
// raised, where, and with what details. The text is edited in place and is
// a well-formed object after every step; the buffer ends with the marker
// 'J', so an insertion can tell from its position alone whether it fits.
#ifndef QOR488CONFIG_NOTIFY_ERROR_RECORD_H
#define QOR488CONFIG_NOTIFY_ERROR_RECORD_H

#include <cstdint>

struct ErrorRecord;
using ResizeText = bool (*)(ErrorRecord* record, uint32_t newCapacity);

struct ErrorRecord {
    int32_t code;
    uint32_t capacity;
    ResizeText resizeText;
    char* text;
};

struct ErrorSite {
    const char* file;
    int32_t line;
    const char* component;  // may be null
    const char* errorConstant;
};

struct JsonCursor {
    char* position;  // at the closing brace being filled; null once writing failed
    char* (*grow)(char* position, ErrorRecord* context);
    ErrorRecord* context;
};

constexpr char kErrorTextEndMarker = 'J';

// Whitespace as the JSON texts of records know it.
inline bool isJsonWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool defaultResizeText(ErrorRecord* record, uint32_t newCapacity);
inline ErrorRecord freshErrorRecord() { return ErrorRecord{0, 0, defaultResizeText, nullptr}; }
void releaseText(ErrorRecord* record);

bool setError(ErrorRecord* record, int32_t code, const ErrorSite& site);
JsonCursor beginDetails(ErrorRecord* record);
JsonCursor addObject(JsonCursor cursor, const char* key);
JsonCursor addString(JsonCursor cursor, const char* key, const char* value);
JsonCursor addUnsigned(JsonCursor cursor, const char* key, uint32_t value);
JsonCursor endObject(JsonCursor cursor);
char* growText(char* position, ErrorRecord* record);

// The closing bracket of the top-level object or array, or null when the
// text is not well-formed JSON.
const char* findTextEnd(const char* text);

// Every raising statement has a site of its own: file and line of the
// statement, this library as the component.
#define QOR_ERROR_SITE(errorConstant) \
    ErrorSite { __FILE__, __LINE__, "qor488config", errorConstant }

#endif
