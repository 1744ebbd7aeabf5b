/*
 * Takes and gives back the store's exclusive access. The call without a time-out is the timed one
 * with an infinite wait, so both keep one rule: a lock call whose reload fails does not leave the
 * lock held.
 */
#include "api/call_frame.h"

extern "C" {

QOR488CONFIG_API void qor488config_LockQor488ConfigWithTimeout(uint32_t timeoutMs, int32_t* status) {
    runInCallFrame(status, [&] {
        try {
            CGpibIniAccessor::AcquireGpibIniExclusiveAccess(timeoutMs, true);
        } catch (const CGpibIniAccessorException& failure) {
            // Only a failed reload leaves the lock taken: give it back.
            if (CGpibIniAccessor::isFailedReload(failure)) CGpibIniAccessor::ReleaseGpibIniExclusiveAccess();
            // Rethrown for runInCallFrame to merge its status into *status.
            throw;
        }
        *status = 0;
    });
}

QOR488CONFIG_API void qor488config_LockQor488Config(int32_t* status) {
    qor488config_LockQor488ConfigWithTimeout(QOR488CONFIG_TIMEOUT_INFINITE, status);
}

QOR488CONFIG_API void qor488config_UnlockQor488Config(void) {
    try {
        CGpibIniAccessor::ReleaseGpibIniExclusiveAccess();
    } catch (...) {
    }
}

}  // extern "C"
