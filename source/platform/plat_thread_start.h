// The create sequence both thread backends share: a controller in platform
// memory, started, or released again with the failure in the status.
#ifndef QOR488CONFIG_PLATFORM_PLAT_THREAD_START_H
#define QOR488CONFIG_PLATFORM_PLAT_THREAD_START_H

#include "platform/plat_memory.h"
#include "platform/plat_status.h"
#include "platform/plat_thread.h"

template <typename Controller>
PlatThreadController* startController(const PlatThreadSetup& setup, int32_t* status) {
    if (!setup.thread) return platMergeStatus(status, kPlatErrorThread), nullptr;
    Controller* controller = platNew<Controller>(setup.thread);
    if (!controller) return platMergeStatus(status, kPlatErrorMemory), nullptr;
    if (!controller->start()) {
        platDelete(controller);
        platMergeStatus(status, kPlatErrorThread);
        return nullptr;
    }
    return controller;
}

#endif
