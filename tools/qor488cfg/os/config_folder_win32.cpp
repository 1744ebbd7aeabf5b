// Setting up the configuration folder for a group on Windows, decided from
// handles opened without following a reparse point: a standard user may
// create C:\ProgramData\Varnholt before the installer does (ProgramData
// lets users create folders, and makes them their owners), and an owner
// may always rewrite the access list of what it owns.
#include "os/tool_os.h"
#include "os/windows_error_text.h"

#include "platform/app_data.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct LocalFreer {
    void operator()(void* memory) const { LocalFree(memory); }
};

// Taking an object back from another owner needs these, which an
// administrator holds but must switch on.
void enableOwnershipPrivileges() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
    for (const char* name : {SE_TAKE_OWNERSHIP_NAME, SE_RESTORE_NAME}) {
        TOKEN_PRIVILEGES privileges = {};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (LookupPrivilegeValueA(nullptr, name, &privileges.Privileges[0].Luid))
            AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    }
    CloseHandle(token);
}

std::string accountOf(PSID sid) {
    char name[256], domain[256];
    DWORD nameSize = sizeof name, domainSize = sizeof domain;
    SID_NAME_USE use;
    if (LookupAccountSidA(nullptr, sid, name, &nameSize, domain, &domainSize, &use))
        return domainSize > 0 && domain[0] ? std::string(domain) + "\\" + name : std::string(name);
    char* text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text)) return "an unknown account";
    std::string result = text;
    LocalFree(text);
    return result;
}

bool isRunningAccount(PSID owner) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    alignas(TOKEN_USER) BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    bool same = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
                EqualSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, owner);
    CloseHandle(token);
    return same;
}

// As on POSIX systems, whoever sets the folder up may own it; any other
// owner than SYSTEM or Administrators made it (or the file) first.
bool trustedOwner(PSID owner) {
    return IsWellKnownSid(owner, WinLocalSystemSid) || IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
           isRunningAccount(owner);
}

// Opens what is at `path` itself, a reparse point included, for `access`;
// without FILE_SHARE_DELETE nobody can move or delete it while it is held.
Handle openNoFollow(const std::string& path, DWORD access, bool folder, std::string& error) {
    HANDLE handle = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = path + ": " + lastErrorText();
        return nullptr;
    }
    Handle held(handle);
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) {
        error = path + ": " + lastErrorText();
        return nullptr;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        error = path + " is a link (reparse point, such as a junction): it is not followed (a link there may have been "
                       "planted); remove it and run init again";
        return nullptr;
    }
    bool isFolder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (isFolder != folder) {
        error = path + (folder ? " is not a folder" : " is a folder, not a file");
        return nullptr;
    }
    return held;
}

// The owner of the opened object; `trusted` when it is SYSTEM, the
// Administrators group or the account running this.
bool ownerOf(HANDLE handle, const std::string& path, std::string& owner, bool& trusted, std::string& error) {
    PSID sid = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD result = GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &sid, nullptr, nullptr, nullptr,
                                   &descriptor);
    if (result != ERROR_SUCCESS) {
        error = path + ": cannot read its owner: " + lastErrorText(result);
        return false;
    }
    std::unique_ptr<void, LocalFreer> held(descriptor);
    trusted = sid && trustedOwner(sid);
    owner = sid ? accountOf(sid) : "nobody";
    return true;
}

struct WellKnownSid {
    BYTE bytes[SECURITY_MAX_SID_SIZE];
    explicit WellKnownSid(WELL_KNOWN_SID_TYPE type) {
        DWORD size = sizeof bytes;
        CreateWellKnownSid(type, nullptr, bytes, &size);
    }
    PSID sid() { return bytes; }
};

// Gives the opened object to the Administrators group.
bool giveToAdministrators(HANDLE handle, const std::string& what, const std::string& was,
                          std::vector<std::string>& repairs, std::string& error) {
    WellKnownSid administrators(WinBuiltinAdministratorsSid);
    DWORD result = SetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, administrators.sid(), nullptr,
                                   nullptr, nullptr);
    if (result != ERROR_SUCCESS) {
        error = what + " belongs to " + was + ", not to SYSTEM or Administrators, and cannot be taken back (" +
                lastErrorText(result) + "): run init as an administrator";
        return false;
    }
    repairs.push_back(what + ": now owner " + accountOf(administrators.sid()) + " (was owner " + was + ")");
    return true;
}

// The folder's access list, replacing whatever it had: SYSTEM and
// Administrators full control, `group` change, every user read; OWNER
// RIGHTS read only, so that whoever creates a file there (every commit
// does) gets no right over it beyond what these entries give, and keeps
// none when removed from the group. All of it inherited by what the
// folder holds; nothing inherited from above it.
bool replaceAccessList(HANDLE handle, const std::string& what, const std::string& group, std::string& error) {
    WellKnownSid system(WinLocalSystemSid), administrators(WinBuiltinAdministratorsSid), users(WinBuiltinUsersSid),
        ownerRights(WinCreatorOwnerRightsSid);
    const DWORD read = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
    EXPLICIT_ACCESSA entries[5] = {};
    auto entry = [](EXPLICIT_ACCESSA& e, DWORD rights, TRUSTEE_FORM form, TRUSTEE_TYPE type, void* trustee) {
        e.grfAccessPermissions = rights;
        e.grfAccessMode = SET_ACCESS;
        e.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
        e.Trustee.TrusteeForm = form;
        e.Trustee.TrusteeType = type;
        e.Trustee.ptstrName = static_cast<char*>(trustee);
    };
    entry(entries[0], GENERIC_ALL, TRUSTEE_IS_SID, TRUSTEE_IS_USER, system.sid());
    entry(entries[1], GENERIC_ALL, TRUSTEE_IS_SID, TRUSTEE_IS_GROUP, administrators.sid());
    entry(entries[2], read, TRUSTEE_IS_SID, TRUSTEE_IS_GROUP, users.sid());
    entry(entries[3], read, TRUSTEE_IS_SID, TRUSTEE_IS_WELL_KNOWN_GROUP, ownerRights.sid());
    size_t count = 4;
    if (!group.empty()) {
        entry(entries[4], read | FILE_GENERIC_WRITE | DELETE, TRUSTEE_IS_NAME, TRUSTEE_IS_GROUP,
              const_cast<char*>(group.c_str()));
        ++count;
    }
    PACL list = nullptr;
    DWORD result = SetEntriesInAclA(static_cast<ULONG>(count), entries, nullptr, &list);
    if (result == ERROR_SUCCESS)
        result = SetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                 nullptr, nullptr, list, nullptr);
    if (list) LocalFree(list);
    if (result != ERROR_SUCCESS)
        error = what + ": cannot set its permissions" + (group.empty() ? "" : " for " + group) + ": " +
                lastErrorText(result);
    return result == ERROR_SUCCESS;
}

// A file of the folder back to the Administrators group, with only what
// the folder's list hands down: an access list of its own (which its owner
// could set) is dropped.
bool takeFileBack(const std::string& path, std::vector<std::string>& repairs, std::string& error) {
    Handle file = openNoFollow(path, READ_CONTROL | WRITE_DAC | WRITE_OWNER, false, error);
    if (!file) return false;
    std::string owner;
    bool trusted = false;
    if (!ownerOf(file.get(), path, owner, trusted, error)) return false;
    if (!trusted && !giveToAdministrators(file.get(), path, owner, repairs, error)) return false;
    ACL empty;
    InitializeAcl(&empty, sizeof empty, ACL_REVISION);
    DWORD result = SetSecurityInfo(file.get(), SE_FILE_OBJECT,
                                   DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                   &empty, nullptr);
    if (result != ERROR_SUCCESS) error = path + ": cannot reset its permissions: " + lastErrorText(result);
    return result == ERROR_SUCCESS;
}

}  // namespace

bool osSetUpConfigFolder(const std::string& path, const std::string& group, std::vector<std::string>& repairs,
                         std::string& error) {
    char base[MAX_PATH] = "";
    platCommonAppDataFolder(base, sizeof base);
    const size_t below = path.compare(0, std::strlen(base), base) == 0 ? std::strlen(base) : 3;
    if (!group.empty()) enableOwnershipPrivileges();
    // Every folder of the path is held open, none a reparse point, from the
    // drive down: nothing on the way can be swapped for a junction while
    // init works below it.
    std::vector<Handle> held;
    for (size_t at = 3; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '\\' && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        if (!CreateDirectoryA(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            error = part + ": " + lastErrorText();
            return false;
        }
        const bool ours = !group.empty() && at > below;
        Handle folder = openNoFollow(part, ours ? READ_CONTROL | WRITE_DAC | WRITE_OWNER : FILE_READ_ATTRIBUTES, true,
                                     error);
        if (!folder) return false;
        // Below the application-data folder, what init sets up belongs to
        // SYSTEM, Administrators or whoever runs it; a folder another user
        // made first is taken
        // back and its list replaced, since its maker could have granted
        // anyone the right to delete or rename what it holds.
        if (ours) {
            std::string owner;
            bool trusted = false;
            if (!ownerOf(folder.get(), part, owner, trusted, error)) return false;
            if (!trusted) {
                if (!giveToAdministrators(folder.get(), "folder " + part, owner, repairs, error)) return false;
                if (at < path.size() && !replaceAccessList(folder.get(), "folder " + part, "", error)) return false;
            }
        }
        held.push_back(std::move(folder));
    }
    return group.empty() || replaceAccessList(held.back().get(), "folder " + path, group, error);
}

bool osSetUpConfigFile(const std::string& folder, const std::string& name, bool lockFile,
                       std::vector<std::string>& repairs, std::string& error) {
    if (lockFile) return true;  // the lock is a named mutex, with no file
    const std::string path = folder + "\\" + name;
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
    return takeFileBack(path, repairs, error);
}

bool osTakeBackFilesOfOutsiders(const std::string& folder, const std::vector<std::string>& skip,
                                std::vector<std::string>& repairs, std::string& error) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return true;
    bool ok = true;
    do {
        std::string name = found.cFileName;
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
        ok = takeFileBack(folder + "\\" + name, repairs, error);
    } while (ok && FindNextFileA(search, &found));
    FindClose(search);
    return ok;
}
