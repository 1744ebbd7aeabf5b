// Where the library's diagnostic lines go, the failure detail of the
// calling thread, and why the library did not start.
#include "platform/plat_failure.h"
#include "platform/plat_log.h"
#include "qor488config.h"
#include "store/start_failure_cause.h"

#include <cstring>

extern "C" {

QOR488CONFIG_API void qor488config_SetDiagnosticHandler(qor488config_DiagnosticHandler handler, void* context) {
    try {
        platSetDiagnosticHandler(handler, context);
    } catch (...) {
        // A lock that cannot be taken leaves the handler as it was.
    }
}

QOR488CONFIG_API uint32_t qor488config_GetLastFailureText(char* buffer, uint32_t size) {
    return platCopyFailureDetail(buffer, size);
}

QOR488CONFIG_API uint32_t qor488config_GetStartFailureCause(char* buffer, uint32_t size) {
    try {
        char cause[1024];
        describeStartFailure(cause, sizeof cause);
        uint32_t length = static_cast<uint32_t>(std::strlen(cause));
        if (buffer && size > 0) {
            uint32_t copied = length < size ? length : size - 1;
            std::memcpy(buffer, cause, copied);
            buffer[copied] = 0;
        }
        return length;
    } catch (...) {
        // Only the file system's look can fail, for want of memory: no cause.
        if (buffer && size > 0) buffer[0] = 0;
        return 0;
    }
}

}  // extern "C"
