// Registration of the change callback.
#include "notify/change_callback_thread.h"
#include "platform/plat_failure.h"
#include "qor488config.h"
#include "store/gpib_ini_accessor.h"

extern "C" QOR488CONFIG_API ChangeCallback qor488config_RegisterForChangeNotification(ChangeCallback callback,
                                                                                     void* context, int32_t* status) {
    if (!status || *status != 0) return nullptr;
    PlatFailureScope call;
    int32_t result = 0;
    ChangeCallback previous = nullptr;
    try {
        cConfigChangeCallbackThread* worker = CGpibIniAccessor::changeThread;
        // No worker object: the library did not start.
        if (worker) {
            previous = worker->registerCallback(callback, context, &result);
        } else {
            result = QOR488CONFIG_ERROR_GENERAL;
        }
    } catch (...) {
        // std::system_error from the registration mutex; nothing crosses the export.
        result = QOR488CONFIG_ERROR_GENERAL;
    }
    *status = result;
    call.end(result, "qor488config_RegisterForChangeNotification");
    return previous;
}
