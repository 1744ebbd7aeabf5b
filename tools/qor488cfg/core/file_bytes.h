// Whole files and streams as bytes.
#ifndef QOR488CFG_FILE_BYTES_H
#define QOR488CFG_FILE_BYTES_H

#include <cstdio>
#include <string>

// Everything from the stream's position to its end; false when a read failed.
bool readRest(FILE* file, std::string& bytes);

// The whole file, when it is a regular one (a link or a FIFO is refused,
// not followed or opened); false with the reason.
bool readRegularFile(const std::string& path, std::string& bytes, std::string& error);

#endif
