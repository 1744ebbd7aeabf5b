// A configuration file that holds no byte at all, or nothing but NUL
// bytes: what a power cut leaves of a file whose writer never made its
// data reach the disk (an editor, a restore tool). The parser reads it as
// a configuration without boards or devices, which it is not.
#ifndef QOR488CONFIG_STORE_BLANK_FILE_H
#define QOR488CONFIG_STORE_BLANK_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

enum class BlankFile { No, Empty, OnlyNul };

BlankFile blankFileOf(const char* bytes, size_t size);

// The same of a stream, read from its start (to its end when it is blank,
// and *size is then its size); false when a read or the seek failed.
bool blankStreamOf(FILE* file, BlankFile* blank, uint64_t* size);

// "empty (0 bytes)" or "N bytes, every one of them NUL", for a line that
// names the file ("PATH: the file is ...").
void describeBlankFile(BlankFile blank, uint64_t size, char* out, size_t outSize);

#endif
