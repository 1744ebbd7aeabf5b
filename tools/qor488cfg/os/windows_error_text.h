// The system's sentence for a Windows error code, for the tool's messages.
#ifndef QOR488CFG_WINDOWS_ERROR_TEXT_H
#define QOR488CFG_WINDOWS_ERROR_TEXT_H

#include <string>

std::string lastErrorText(unsigned long code);
// Of GetLastError().
std::string lastErrorText();

#endif
