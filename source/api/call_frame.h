// The one frame every export with a status runs in: nothing happens unless
// the status is set and holds 0; no exception ever crosses the boundary.
#ifndef QOR488CONFIG_API_CALL_FRAME_H
#define QOR488CONFIG_API_CALL_FRAME_H

#include "platform/plat_failure.h"
#include "platform/plat_status.h"
#include "store/gpib_ini_accessor.h"

#include <new>

// Runs `body` (which sets *status to its outcome) inside the frame.
// A store exception merges its status; anything else is a general failure,
// since an exception through a C boundary would end the caller. The
// outcome sets the thread's failure detail, named after the export that
// called (the default argument takes the caller's name).
template <typename Body>
void runInCallFrame(int32_t* status, Body body, const char* exportName = __builtin_FUNCTION()) {
    if (!status || *status != 0) return;
    PlatFailureScope call;
    try {
        body();
    } catch (const CGpibIniAccessorException& failure) {
        platMergeStatus(status, failure.status);
    } catch (...) {
        platMergeStatus(status, QOR488CONFIG_ERROR_GENERAL);
    }
    call.end(*status, exportName);
}

#endif
