// Whole files and streams as bytes.
#ifndef QOR488CFG_FILE_BYTES_H
#define QOR488CFG_FILE_BYTES_H

#include <cstdio>
#include <string>

// Everything from the stream's position to its end; false when a read failed.
bool readRest(FILE* file, std::string& bytes);

// A whole file the user named: "-" is standard input, and a FIFO, pipe or
// device is read too (osOpenUserInput); false with the reason.
bool readUserFile(const std::string& path, std::string& bytes, std::string& error);

#endif
