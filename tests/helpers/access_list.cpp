/*
 * Reads the access list of a path as text and sets one from text, using the Windows security
 * calls. Both directions pass through a security descriptor that the system allocates and
 * LocalFree releases. Failure shows in the result alone: a fixed phrase when reading, false when
 * setting.
 */
#include "helpers/access_list.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

std::string accessList(const std::string& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                nullptr, &descriptor) != ERROR_SUCCESS)
        return "unreadable";
    char* text = nullptr;
    // The string copies the converted text, so the system's buffer can be freed before the return.
    std::string result = ::ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1,
                                                                                DACL_SECURITY_INFORMATION, &text, nullptr)
                             ? text
                             : "not convertible";
    ::LocalFree(text);
    ::LocalFree(descriptor);
    return result;
}

bool setProtectedAccessList(const std::string& path, const char* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    // dacl points into descriptor, so the descriptor must stay allocated until the set call has
    // returned.
    bool set = ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) &&
               ::SetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT,
                                       DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                       nullptr, dacl, nullptr) == ERROR_SUCCESS;
    ::LocalFree(descriptor);
    return set;
}
