/*
 * Prints the tool's own version before opening the library, and asks for the library's version and
 * path only once that succeeds.
 */
#include "cli/version_text.h"

#include "cli/errors.h"
#include "core/output_writer.h"

int printToolVersion(Library& library) {
    printLine(std::string("qor488cfg ") + QOR_TOOL_VERSION);
    std::string error;
    if (!library.open(error)) return fail(kExitNoLibrary, "the library could not be loaded: " + error);
    printLine("qor488config " + library.currentVersionText());
    printLine("loaded from " + library.path());
    return kExitOk;
}
