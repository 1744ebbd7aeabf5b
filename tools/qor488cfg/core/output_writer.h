// Every line the tool writes on stdout and stderr goes through here, so
// that no command can put a byte from gpib.ini on a terminal unescaped:
// lines for people are shown with displayText, JSON and the values that
// scripts take stay exact.
#ifndef QOR488CFG_CORE_OUTPUT_WRITER_H
#define QOR488CFG_CORE_OUTPUT_WRITER_H

#include <string>

enum class Stream { Out, Err };

// A line for people, with its line end.
void printLine(const std::string& text, Stream stream = Stream::Out);
// Several lines for people (each ended by "\n"): each one as printLine.
void printLines(const std::string& text, Stream stream = Stream::Out);
// A value a script reads (get, path): exact, except on a terminal, where a
// person reads it.
void printValue(const std::string& text);
// One JSON document (or line of one), with its line end. JSON strings
// carry their control characters escaped already.
void printJson(const std::string& document, Stream stream = Stream::Out);
// What was written so far reaches the reader now (watch).
void flushOutput();

#endif
