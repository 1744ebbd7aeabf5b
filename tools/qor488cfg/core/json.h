// JSON for the tool, through nlohmann/json: one writer of strings for all
// the tool prints, and one reader for the documents it takes.
#ifndef QOR488CFG_CORE_JSON_H
#define QOR488CFG_CORE_JSON_H

#include <nlohmann/json.hpp>

#include <string>

// Members in document order, as they were written.
using Json = nlohmann::ordered_json;

// A JSON string; bytes that are not UTF-8 become U+FFFD, so the document
// stays valid whatever the file holds.
std::string jsonString(const std::string& text);

// The whole text as one document. False, with "line N: why", for text
// that is not JSON, an object that holds a member twice (its readers would
// disagree on which counts), a NUL in a string (gpib.ini cannot hold it)
// or nesting far deeper than any document of ours.
bool readJson(const std::string& text, Json& root, std::string& error);

#endif
