// The tool reads and checks records with its own copy of the library's
// tables and engine, and writes them through the loaded library: the two
// must be the same release, or they could judge one file differently.
#ifndef QOR488CFG_CORE_VERSION_MATCH_H
#define QOR488CFG_CORE_VERSION_MATCH_H

#include <string>

// Whether a library of version `libraryVersion` ("25.5.0f98") is of the
// release `toolVersion` ("25.5.0") names: the same major, minor and update.
bool sameRelease(const std::string& libraryVersion, const std::string& toolVersion);

#endif
