// The installer's check of GPIBGROUP, run before anything is installed: a
// name that is no group ends the install with the reason in the installer's
// log (msiexec /l*v), where an administrator looks, instead of a failed
// command late in the script whose words only a console would have shown.
#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <string>

namespace {

std::wstring property(MSIHANDLE install, const wchar_t* name) {
    DWORD size = 0;
    wchar_t none[1] = L"";
    if (MsiGetPropertyW(install, name, none, &size) != ERROR_MORE_DATA) return std::wstring();
    std::wstring value(size + 1, L'\0');
    size = static_cast<DWORD>(value.size());
    if (MsiGetPropertyW(install, name, &value[0], &size) != ERROR_SUCCESS) return std::wstring();
    value.resize(size);
    return value;
}

// An error line in the log; with a user interface, also a message box.
void report(MSIHANDLE install, const std::wstring& text) {
    MSIHANDLE record = MsiCreateRecord(0);
    MsiRecordSetStringW(record, 0, text.c_str());
    MsiProcessMessage(install, INSTALLMESSAGE(INSTALLMESSAGE_ERROR | MB_OK | MB_ICONERROR), record);
    MsiCloseHandle(record);
}

// Why the name cannot be given to the configuration folder, or empty.
std::wstring refusal(const std::wstring& group) {
    if (group.empty()) return L"GPIBGROUP is empty: name the group whose members may change gpib.ini";
    // The custom action passes the name in quotes: a quote, or a backslash
    // before the closing one, would end the argument and start others.
    if (group.find(L'"') != std::wstring::npos || group.back() == L'\\')
        return L"GPIBGROUP=" + group + L" is not a group's name: it holds a quote or ends in a backslash";
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof sid;
    wchar_t domain[256];
    DWORD domainSize = sizeof domain / sizeof domain[0];
    SID_NAME_USE use;
    if (!LookupAccountNameW(nullptr, group.c_str(), sid, &sidSize, domain, &domainSize, &use))
        return L"GPIBGROUP=" + group + L": there is no group named " + group +
               L" on this machine; create it first (net localgroup \"" + group + L"\" /add) or name another";
    if (use != SidTypeGroup && use != SidTypeAlias && use != SidTypeWellKnownGroup)
        return L"GPIBGROUP=" + group + L" names an account that is not a group; name a group";
    return std::wstring();
}

}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall CheckConfigurationGroup(MSIHANDLE install) {
    std::wstring why = refusal(property(install, L"GPIBGROUP"));
    if (why.empty()) return ERROR_SUCCESS;
    report(install, why);
    return ERROR_INSTALL_FAILURE;
}
