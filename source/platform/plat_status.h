// Status values of the platform layer and the merge rule they follow.
#ifndef QOR488CONFIG_PLATFORM_PLAT_STATUS_H
#define QOR488CONFIG_PLATFORM_PLAT_STATUS_H

#include "qor488config.h"

#include <cstdint>

constexpr int32_t kPlatWarningAbandoned = QOR488CONFIG_PLATFORM_WARNING_ABANDONED;
constexpr int32_t kPlatErrorTimeout = QOR488CONFIG_PLATFORM_ERROR_TIMEOUT;
constexpr int32_t kPlatErrorLock = QOR488CONFIG_PLATFORM_ERROR_LOCK;
constexpr int32_t kPlatErrorThread = QOR488CONFIG_PLATFORM_ERROR_THREAD;
constexpr int32_t kPlatErrorMemory = QOR488CONFIG_PLATFORM_ERROR_MEMORY;
constexpr int32_t kPlatErrorNotFound = QOR488CONFIG_PLATFORM_ERROR_NOT_FOUND;

// The one merge rule: the first error stays, an error replaces a warning,
// a warning or success fills a clean status.
inline void platMergeStatus(int32_t* status, int32_t value) {
    if (!status || *status < 0) return;
    if (*status == 0 || value < 0) *status = value;
}

#endif
