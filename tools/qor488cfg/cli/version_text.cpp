#include "cli/version_text.h"

#include "cli/errors.h"

#include <cstdio>

int printToolVersion(Library& library) {
    std::printf("qor488cfg %s\n", QOR_TOOL_VERSION);
    std::string error;
    if (!library.open(error)) return fail(kExitNoLibrary, "the library could not be loaded: " + error);
    int32_t status = 0;
    PlatVersion current = library.currentVersion(status);
    char text[16] = "";
    library.versionText(&current, text);
    std::printf("qor488config %s\nloaded from %s\n", text, library.path().c_str());
    return kExitOk;
}
