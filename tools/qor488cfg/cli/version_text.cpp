/*
 * Prints the tool's own version before opening the library, so that line appears even when the
 * open fails.
 */
#include "cli/version_text.h"

#include "cli/errors.h"

#include <cstdio>

int printToolVersion(Library& library) {
    std::printf("qor488cfg %s\n", QOR_TOOL_VERSION);
    std::string error;
    if (!library.open(error)) return fail(kExitNoLibrary, "the library could not be loaded: " + error);
    std::printf("qor488config %s\nloaded from %s\n", library.currentVersionText().c_str(), library.path().c_str());
    return kExitOk;
}
