// The account a token stands for, in the string form of its SID ("S-1-5-
// ..."), as access lists in their text form (SDDL) name accounts.
#ifndef QOR488CONFIG_PLATFORM_ACCOUNT_SID_WIN32_H
#define QOR488CONFIG_PLATFORM_ACCOUNT_SID_WIN32_H

#include <string>
#include <windows.h>

// False when the token's account cannot be read or written as a string.
bool platTokenAccountSid(HANDLE token, std::string& sid);

#endif
