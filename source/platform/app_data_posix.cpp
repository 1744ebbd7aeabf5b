// $PROGRAMDATA when set and not empty, else /var/lib.
#include "platform/app_data.h"

#include <cstdio>
#include <cstdlib>

bool platCommonAppDataFolder(char* folder, size_t size) {
    const char* base = std::getenv("PROGRAMDATA");
    if (!base || !*base) base = kPosixAppDataFolder;
    int length = std::snprintf(folder, size, "%s", base);
    return length > 0 && static_cast<size_t>(length) < size;
}

char platPathSeparator() { return '/'; }
