#include "store/gpib_ini_location.h"

#include "platform/app_data.h"

#include <cstring>

namespace {

bool append(char (&out)[kMaxConfigPath + 1], size_t& length, const char* part) {
    size_t size = std::strlen(part);
    if (length + 1 + size > kMaxConfigPath) return false;
    out[length++] = platPathSeparator();
    std::memcpy(out + length, part, size + 1);
    length += size;
    return true;
}

bool compose(char (&out)[kMaxConfigPath + 1], bool withFile) {
    if (!platCommonAppDataFolder(out, sizeof out)) return false;
    size_t length = std::strlen(out);
    if (length > kMaxConfigPath) return false;
    for (const char* folder : kConfigurationFolderNames)
        if (!append(out, length, folder)) return false;
    return !withFile || append(out, length, kConfigurationFileName);
}

}  // namespace

bool configurationFolder(char (&folder)[kMaxConfigPath + 1]) { return compose(folder, false); }
bool configurationFile(char (&path)[kMaxConfigPath + 1]) { return compose(path, true); }
