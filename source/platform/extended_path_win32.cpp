#include "platform/extended_path_win32.h"

#include <cwchar>
#include <windows.h>

namespace {

bool startsWith(const std::wstring& text, const wchar_t* prefix) {
    return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

}  // namespace

std::wstring platExtendedPath(const wchar_t* path) {
    if (!path || !*path) return {};
    // "\\?\" turns off the system's clean-up of names ("/", "..", trailing
    // dots and blanks): the full path is cleaned up first, so that the
    // prefixed name means what the plain one meant.
    DWORD needed = ::GetFullPathNameW(path, 0, nullptr, nullptr);
    if (needed == 0) return {};
    std::wstring full(needed, L'\0');
    DWORD length = ::GetFullPathNameW(path, needed, &full[0], nullptr);
    if (length == 0 || length >= needed) return {};
    full.resize(length);
    if (startsWith(full, L"\\\\?\\") || startsWith(full, L"\\\\.\\")) return full;
    if (startsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::wstring platExtendedPath(const char* path) {
    if (!path || !*path) return {};
    UINT codePage = ::AreFileApisANSI() ? CP_ACP : CP_OEMCP;
    int count = ::MultiByteToWideChar(codePage, 0, path, -1, nullptr, 0);
    if (count <= 0) return {};
    std::wstring wide(static_cast<size_t>(count), L'\0');
    if (::MultiByteToWideChar(codePage, 0, path, -1, &wide[0], count) != count) return {};
    wide.resize(static_cast<size_t>(count) - 1);
    return platExtendedPath(wide.c_str());
}
