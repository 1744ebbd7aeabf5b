#include "core/status_text.h"

#include "qor488config_status.h"

#include <string>

namespace {

std::string withFolderHint(int32_t status) {
    return std::string(qor488config_StatusText(status)) + " (is the configuration folder there? see 'qor488cfg init')";
}

}  // namespace

const char* statusText(int32_t status) {
    // The tool's users meet these codes mostly before the folder exists:
    // the start fails, and the lock's file lives in the folder.
    if (status == QOR488CONFIG_ERROR_GENERAL) {
        static const std::string general = withFolderHint(status);
        return general.c_str();
    }
    if (status == QOR488CONFIG_PLATFORM_ERROR_LOCK) {
        static const std::string lock = withFolderHint(status);
        return lock.c_str();
    }
    return qor488config_StatusText(status);
}
