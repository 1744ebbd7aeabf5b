// A small JSON reader for the documents `apply` takes: the whole text into
// a tree, with an error that names the line of the first fault.
#ifndef QOR488CFG_JSON_READER_H
#define QOR488CFG_JSON_READER_H

#include <string>
#include <utility>
#include <vector>

struct JsonValue {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::string text;  // a string's decoded bytes (UTF-8), or a number as written
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;  // in document order
    int line = 0;                                            // where the value starts

    // The member's value, or null when the object has no such member.
    const JsonValue* member(const std::string& name) const;
};

bool readJson(const std::string& text, JsonValue& root, std::string& error);

#endif
