#include "store/gpib_ini_store.h"

#include "platform/plat_memory.h"
#include "records/board_record.h"
#include "records/board_section.h"

#include <cstdio>

// Built before the module entry runs its stages, destroyed after them.
#if defined(__GNUC__) && !defined(_WIN32)
GpibIniStore gpibIniStore __attribute__((init_priority(1000)));
#else
GpibIniStore gpibIniStore;
#endif

GpibIniStore::GpibIniStore() {
    for (tBoardConfig& slot : boardCache) boardFullDefault(&slot);
}

GpibIniStore::~GpibIniStore() {
    platLockClose(documentLock, nullptr);
    documentLock = nullptr;
    freeGpibIniInstance(current);
    current = nullptr;
}

void GpibIniStore::replaceCurrent(GpibIniInstance* instance) {
    if (instance == current) return;
    freeGpibIniInstance(current);
    current = instance;
}

GpibIniInstance* loadGpibIniInstance(int32_t* status, const char* path) {
    *status = -1;
    void* block = platAlloc(sizeof(GpibIniInstance), PlatAllocNone, nullptr);
    return block ? new (block) GpibIniInstance(status, path) : nullptr;
}

void freeGpibIniInstance(GpibIniInstance* instance) { platDelete(instance); }

namespace {

const tBoardConfig& fullDefaults() {
    static const tBoardConfig defaults = [] {
        tBoardConfig record;
        boardFullDefault(&record);
        return record;
    }();
    return defaults;
}

}  // namespace

bool _refreshBoardCache(GpibIniStore& store, const int32_t* loadStatus) {
    if (*loadStatus != 0 || !store.current) return false;
    bool changed = false;
    for (int n = 0; n < kBoardSlots; ++n) {
        char section[8] = {'G', 'P', 'I', 'B'};  // "GPIB<n>" without a format call per slot
        if (n >= 10) {
            section[4] = static_cast<char>('0' + n / 10);
            section[5] = static_cast<char>('0' + n % 10);
        } else {
            section[4] = static_cast<char>('0' + n);
        }
        tBoardConfig& slot = store.boardCache[n];
        if (!iniFindSection(store.current->document, section)) {
            // What reading an absent section leaves, without the work.
            if (!boardEqual(fullDefaults(), slot)) {
                slot = fullDefaults();
                changed = true;
            }
            continue;
        }
        tBoardConfig scratch;
        boardFullDefault(&scratch);
        ReadBoardSection(*store.current, section, &scratch);
        if (!boardEqual(scratch, slot)) {
            slot = scratch;
            changed = true;
        }
    }
    store.current->boardsRefreshed = true;
    return changed;
}

bool reloadCurrentInstance(GpibIniStore& store, int32_t* loadStatus) {
    DocumentLockGuard guard(store);
    // The same bytes parse to the same document: nothing to load, and the
    // cache needs a refresh only when this document was committed since.
    if (store.current && store.current->matchesFile()) {
        *loadStatus = 0;
        return !store.current->boardsRefreshed && _refreshBoardCache(store, loadStatus);
    }
    GpibIniInstance* instance = loadGpibIniInstance(loadStatus, nullptr);
    if (instance) store.replaceCurrent(instance);
    return _refreshBoardCache(store, loadStatus);
}

DocumentLockGuard::DocumentLockGuard(GpibIniStore& store) {
    if (!store.documentLock) return;
    int32_t status = 0;
    store.documentLock->acquire(0xFFFFFFFFu, &status);
    if (status >= 0) held_ = store.documentLock;
}

DocumentLockGuard::~DocumentLockGuard() {
    if (held_) held_->release(nullptr);
}
