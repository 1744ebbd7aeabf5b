// What the tool needs of the operating system; one file per system.
#ifndef QOR488CFG_TOOL_OS_H
#define QOR488CFG_TOOL_OS_H

#include <string>

// The library beside the tool (or where the system's loader finds it);
// null with a reason when it cannot be loaded.
void* osOpenLibrary(std::string& error);
void* osLibrarySymbol(void* library, const char* name);
void osCloseLibrary(void* library);
// The file a loaded library came from.
std::string osLibraryPath(void* library);

bool osGroupExists(const std::string& group);

// Creates `path` and its missing parents. With a group, the folder that
// holds gpib.ini is given to that group with write access for it.
bool osCreateConfigFolder(const std::string& path, const std::string& group, std::string& error);

#endif
