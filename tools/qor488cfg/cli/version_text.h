// --version: the tool's version, the library's and the file it was loaded
// from, since a driver stack may hold more than one copy.
#ifndef QOR488CFG_VERSION_TEXT_H
#define QOR488CFG_VERSION_TEXT_H

#include "core/library.h"

// Prints the versions; the exit code (kExitNoLibrary when the library
// could not be loaded, after the tool's own line).
int printToolVersion(Library& library);

#endif
