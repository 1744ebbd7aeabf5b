// Windows access lists of files and folders in their text form (SDDL), as
// the tests set and compare them.
#ifndef QOR488CONFIG_TESTS_ACCESS_LIST_H
#define QOR488CONFIG_TESTS_ACCESS_LIST_H

#include <string>

// The access list of `path` as SDDL ("unreadable" when it cannot be read).
std::string accessList(const std::string& path);
// Gives `path` the access list of `sddl`, protected from inheritance:
// exactly what an administrator wrote. False when it could not be set.
bool setProtectedAccessList(const std::string& path, const char* sddl);

#endif
