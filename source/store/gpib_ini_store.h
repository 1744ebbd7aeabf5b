// The process-wide store: the current loaded file, the in-process
// documentLock and the cache of the [GPIBn] boards as last read.
#ifndef QOR488CONFIG_STORE_GPIB_INI_STORE_H
#define QOR488CONFIG_STORE_GPIB_INI_STORE_H

#include "platform/plat_lock.h"
#include "qor488config.h"
#include "store/gpib_ini_instance.h"

constexpr int kBoardSlots = QOR488CONFIG_BOARD_COUNT;

struct GpibIniStore {
    GpibIniInstance* current = nullptr;
    PlatLock* documentLock = nullptr;
    tBoardConfig boardCache[kBoardSlots];
    // Slots known to hold the full default, which a refresh need not
    // compare when their section is absent (a comparison of each would
    // walk the whole cache).
    bool slotIsDefault[kBoardSlots];

    GpibIniStore();   // every slot the full default
    ~GpibIniStore();  // closes the documentLock, frees the instance

    // Makes `instance` current and frees the one it replaces.
    void replaceCurrent(GpibIniInstance* instance);
};

extern GpibIniStore gpibIniStore;

// After a load with status 0: re-reads [GPIB0]..[GPIB99] into the cache;
// true when at least one slot changed. A failed load changes nothing.
bool _refreshBoardCache(GpibIniStore& store, const int32_t* loadStatus);

// Under the documentLock: loads gpib.ini into a new current instance (the
// current one stays when there is no memory for a new one, or when the
// file still holds the bytes it was loaded from and it is unchanged) and
// refreshes the cache. *loadStatus gets the load's status; true when a
// board changed. `keepOpen`: as for GpibIniInstance::matchesFile.
bool reloadCurrentInstance(GpibIniStore& store, int32_t* loadStatus, bool keepOpen);

// Holds the store's documentLock for a scope; a lock that cannot be taken
// is gone without (and not released).
class DocumentLockGuard {
public:
    explicit DocumentLockGuard(GpibIniStore& store);
    ~DocumentLockGuard();
    DocumentLockGuard(const DocumentLockGuard&) = delete;
    DocumentLockGuard& operator=(const DocumentLockGuard&) = delete;

private:
    PlatLock* held_ = nullptr;
};

// A new instance loaded from `path` (null: gpib.ini) in platform memory;
// null when the memory cannot be had (then *status is not 0).
GpibIniInstance* loadGpibIniInstance(int32_t* status, const char* path);
void freeGpibIniInstance(GpibIniInstance* instance);

#endif
