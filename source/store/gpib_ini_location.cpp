/*
 * Builds the folder path and the file path of gpib.ini through one helper, so the two share the
 * same base folder and separator.
 */
#include "store/gpib_ini_location.h"

#include "platform/app_data.h"

#include <cstdio>

namespace {

bool compose(char (&out)[kMaxConfigPath + 1], bool withFile) {
    char base[kMaxConfigPath + 1];
    if (!platCommonAppDataFolder(base, sizeof base)) return false;
    char s = platPathSeparator();
    int length = withFile ? std::snprintf(out, sizeof out, "%s%cVarnholt%cQor-488.2%cgpib.ini", base, s, s, s)
                          : std::snprintf(out, sizeof out, "%s%cVarnholt%cQor-488.2", base, s, s);
    // snprintf returns the length the whole path needs, so 261 means it was cut off and gives
    // false, while 260 still fits with its terminator.
    return length > 0 && static_cast<size_t>(length) <= kMaxConfigPath;
}

}  // namespace

bool configurationFolder(char (&folder)[kMaxConfigPath + 1]) { return compose(folder, false); }
bool configurationFile(char (&path)[kMaxConfigPath + 1]) { return compose(path, true); }
