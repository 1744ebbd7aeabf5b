/*
 * Wraps the Win32 calls the tool needs to load the configuration DLL and prepare a shared
 * configuration folder. The handle from osOpenLibrary feeds the symbol and path lookups and
 * finally osCloseLibrary, after which symbols obtained from it must not be used. Folder creation
 * builds the path level by level, then edits the access list of the last folder. Failures come
 * back as a null or false result with a message in the error argument.
 */
#include "tool_os.h"

#include <windows.h>
#include <aclapi.h>

namespace {

std::string lastErrorText() {
    char text[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0, text,
                   sizeof text, nullptr);
    return text;
}

// Adds a modify grant for `group`, inherited by what the folder holds.
bool grantModify(const std::string& path, const std::string& group, std::string& error) {
    PACL oldAcl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD result = GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                         &oldAcl, nullptr, &descriptor);
    if (result != ERROR_SUCCESS) {
        error = path + ": cannot read its permissions";
        return false;
    }
    EXPLICIT_ACCESSA access = {};
    access.grfAccessPermissions = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;
    access.grfAccessMode = GRANT_ACCESS;
    access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    access.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    access.Trustee.TrusteeType = TRUSTEE_IS_GROUP;
    access.Trustee.ptstrName = const_cast<char*>(group.c_str());
    PACL newAcl = nullptr;
    // Merges the new entry into the existing list, so entries for other accounts are kept.
    result = SetEntriesInAclA(1, &access, oldAcl, &newAcl);
    if (result == ERROR_SUCCESS)
        result = SetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                       nullptr, nullptr, newAcl, nullptr);
    if (newAcl) LocalFree(newAcl);
    // oldAcl points into this descriptor, so it is released only after the merge and never freed
    // separately.
    LocalFree(descriptor);
    if (result != ERROR_SUCCESS) error = path + ": cannot give " + group + " write access";
    return result == ERROR_SUCCESS;
}

}  // namespace

void* osOpenLibrary(std::string& error) {
    HMODULE library = LoadLibraryA("qor488config.dll");
    if (!library) error = "qor488config.dll: " + lastErrorText();
    return reinterpret_cast<void*>(library);
}

void* osLibrarySymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void osCloseLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

// The DLL is loaded by bare name, so this shows which copy the search found. On failure the length
// is 0 and the result is empty.
std::string osLibraryPath(void* library) {
    char path[MAX_PATH + 1] = "";
    DWORD length = GetModuleFileNameA(static_cast<HMODULE>(library), path, sizeof path);
    return std::string(path, length);
}

bool osGroupExists(const std::string& group) {
    // Asked for its size first, an existing account fails only for want of room.
    DWORD sidSize = 0, domainSize = 0;
    SID_NAME_USE use;
    if (LookupAccountNameA(nullptr, group.c_str(), nullptr, &sidSize, nullptr, &domainSize, &use)) return true;
    return GetLastError() == ERROR_INSUFFICIENT_BUFFER;
}

bool osCreateConfigFolder(const std::string& path, const std::string& group, std::string& error) {
    // Starts at 3 to step over a drive root. For C:\a\b it stops at 4 and 6, creating C:\a and
    // then C:\a\b.
    for (size_t at = 3; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '\\' && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        // A level that already exists is accepted, so a repeated call succeeds. Levels created
        // before a failure stay in place.
        if (!CreateDirectoryA(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            error = part + ": " + lastErrorText();
            return false;
        }
    }
    // An empty group leaves the permissions as they are.
    return group.empty() || grantModify(path, group, error);
}
