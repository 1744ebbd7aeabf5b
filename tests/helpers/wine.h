// Whether the tests run under Wine, which does not show every Windows
// behaviour: the tests that meet one check what Wine can show.
#ifndef QOR488CONFIG_TESTS_HELPERS_WINE_H
#define QOR488CONFIG_TESTS_HELPERS_WINE_H

#ifdef _WIN32
#include <windows.h>
#endif

inline bool runningUnderWine() {
#ifdef _WIN32
    return ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
#else
    return false;
#endif
}

#endif
