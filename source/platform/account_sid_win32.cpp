#include "platform/account_sid_win32.h"

#include <sddl.h>

bool platTokenAccountSid(HANDLE token, std::string& sid) {
    union {
        TOKEN_USER user;
        char bytes[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    } account;
    DWORD size = 0;
    char* text = nullptr;
    if (!::GetTokenInformation(token, TokenUser, &account, sizeof account, &size) ||
        !::ConvertSidToStringSidA(account.user.User.Sid, &text))
        return false;
    sid = text;
    ::LocalFree(text);
    return true;
}
