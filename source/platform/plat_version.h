// Packed versions and the check of one version range against another.
#ifndef QOR488CONFIG_PLATFORM_PLAT_VERSION_H
#define QOR488CONFIG_PLATFORM_PLAT_VERSION_H

#include "qor488config.h"

// Range A (wanted, oldest to newest) fits range B (installed) when the two
// overlap: B's newest is not older than A's oldest, and B's oldest is not
// newer than A's newest. Versions order as their packed values. Returns 0,
// or a negative status saying which end does not fit.
int32_t platVersionCheck(const PlatVersion& newA, const PlatVersion& oldA, const PlatVersion& newB,
                         const PlatVersion& oldB);

// A diagnostic line, by the module log's route (plat_log.h).
void platPrintf(const char* format, ...);

#endif
