/*
 * Ties each exit code to its JSON word and its help text, and builds the help's list from those
 * rows.
 */
#include "cli/exit_codes.h"

#include <string>

// A new ExitCode needs a row here: without one the help omits it and a JSON error calls it
// "error".
const ExitCodeRow kExitCodeTable[] = {
    {kExitOk, "ok", "done (get: the value was printed)"},
    {kExitFindings, "findings", "check found problems"},
    {kExitUsage, "usage", "wrong command line (unknown command or option, a bad number, no such group)"},
    {kExitNoLibrary, "no-library", "the library could not be loaded or could not start"},
    {kExitLibraryError, "library", "the library reported an error (an absent section or device, the lock)"},
    {kExitBadValue, "refused", "a value or key was refused, or get found no such key; nothing was written"},
    {kExitWouldChange, "would-change", "apply --check: applying would change the configuration"},
    {kExitNoFile, "no-file", "a file or folder named on the command line is missing or unusable"},
    {kExitInterrupted, "interrupted", "watch ended by Ctrl+C (128 + the signal's number: SIGTERM gives 143)"},
};
// Counted here because the header declares the array without a size.
const unsigned kExitCodeCount = sizeof kExitCodeTable / sizeof kExitCodeTable[0];

// Built on the first call and kept in a static, so the pointer stays valid for later callers.
const char* exitCodeHelp() {
    static const std::string text = [] {
        std::string lines = "Exit codes:\n";
        for (unsigned i = 0; i < kExitCodeCount; ++i)
            lines += "  " + std::to_string(kExitCodeTable[i].code) + "  " + kExitCodeTable[i].meaning + "\n";
        return lines;
    }();
    return text.c_str();
}
