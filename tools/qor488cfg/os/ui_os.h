// What the browser page's server needs of the operating system; one file
// per system.
#ifndef QOR488CFG_UI_OS_H
#define QOR488CFG_UI_OS_H

#include <cstddef>
#include <string>
#include <vector>

// Fills `bytes` from the system's random source; false when it gives none.
bool osRandomBytes(unsigned char* bytes, size_t count);

struct ProgramRun {
    int exitCode = -1;
    std::string output;  // standard output
    std::string errors;  // standard error
};

// Runs this program again with `arguments`, `input` on its standard input,
// and waits for it; false (with a reason in run.errors) when it could not
// be started.
bool osRunThisProgram(const std::vector<std::string>& arguments, const std::string& input, ProgramRun& run);

// Hands the address to the desktop's browser, without waiting for it,
// through a page only this account can read that leads on to it: the
// address carries the token, and a command line is seen by every account.
// The page's name, for osForgetBrowserLauncher; empty when there is none.
std::string osOpenInBrowser(const std::string& url);
// Removes that page (the token in it is spent); nothing for an empty name.
void osForgetBrowserLauncher(const std::string& launcher);

#endif
