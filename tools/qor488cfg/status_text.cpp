#include "status_text.h"

#include "qor488config_status.h"

#include <string>

const char* statusText(int32_t status) {
    if (status == QOR488CONFIG_ERROR_GENERAL) {
        // The tool's users meet this code mostly before the folder exists.
        static const std::string withHint =
            std::string(qor488config_StatusText(status)) + " (is the configuration folder there? see 'qor488cfg init')";
        return withHint.c_str();
    }
    return qor488config_StatusText(status);
}
