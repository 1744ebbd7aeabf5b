#include "core/version_match.h"

bool sameRelease(const std::string& libraryVersion, const std::string& toolVersion) {
    // The release ends where the phase letter and the build begin.
    size_t end = libraryVersion.find_first_not_of("0123456789.");
    return !toolVersion.empty() && libraryVersion.substr(0, end) == toolVersion;
}
