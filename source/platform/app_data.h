// Where the machine-wide application data lives.
#ifndef QOR488CONFIG_PLATFORM_APP_DATA_H
#define QOR488CONFIG_PLATFORM_APP_DATA_H

#include <cstddef>

// Linux's machine-wide application-data folder when PROGRAMDATA names none.
constexpr char kPosixAppDataFolder[] = "/var/lib";

// Writes the machine-wide application-data folder (no trailing separator)
// into `folder`; false when the system gives none or it does not fit.
bool platCommonAppDataFolder(char* folder, size_t size);

// The separator of folder names in paths.
char platPathSeparator();

#endif
