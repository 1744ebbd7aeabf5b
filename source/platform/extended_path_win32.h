// Paths for the wide file calls in their extended-length form ("\\?\"), so
// that every path the library accepts works, including a temporary's name
// beside a target of the longest allowed length, which the ANSI calls' 260
// characters (MAX_PATH) would cut.
#ifndef QOR488CONFIG_PLATFORM_EXTENDED_PATH_WIN32_H
#define QOR488CONFIG_PLATFORM_EXTENDED_PATH_WIN32_H

#include <string>

// `path`, in the code page of the ANSI file calls, made absolute as those
// calls would read it and prefixed; empty for an empty path. A device name
// (CON, \\.\...) is kept as the system names it.
std::wstring platExtendedPath(const char* path);
// The same for a path already in UTF-16.
std::wstring platExtendedPath(const wchar_t* path);

#endif
