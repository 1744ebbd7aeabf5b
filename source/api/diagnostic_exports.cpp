// Where the library's diagnostic lines go, and the failure detail of the
// calling thread.
#include "platform/plat_failure.h"
#include "platform/plat_log.h"
#include "qor488config.h"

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

}  // extern "C"
