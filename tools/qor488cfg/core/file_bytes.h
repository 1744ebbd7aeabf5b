// Whole files and streams as bytes.
#ifndef QOR488CFG_FILE_BYTES_H
#define QOR488CFG_FILE_BYTES_H

#include <cstdio>
#include <string>

// Everything from the stream's position to its end; false when a read failed.
bool readRest(FILE* file, std::string& bytes);

// Everything to the stream's end when it holds at most `limit` bytes;
// false with the reason when a read failed or it holds more (of which no
// more than the limit and one byte are read, whatever the file's size).
bool readAtMost(FILE* file, size_t limit, std::string& bytes, std::string& error);

// A whole file the user named, of at most `limit` bytes: "-" is standard
// input, and a FIFO, pipe or device is read too (osOpenUserInput); false
// with the reason.
bool readUserFile(const std::string& path, size_t limit, std::string& bytes, std::string& error);

#endif
