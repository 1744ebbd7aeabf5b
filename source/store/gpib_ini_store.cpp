#include "store/gpib_ini_store.h"

#include "platform/plat_memory.h"
#include "records/board_record.h"
#include "records/board_section.h"
#include "records/section_names.h"

#include <cstdio>
#include <cstring>

// Built before the module entry runs its stages, destroyed after them.
#if defined(__GNUC__) && !defined(_WIN32)
GpibIniStore gpibIniStore __attribute__((init_priority(1000)));
#else
GpibIniStore gpibIniStore;
#endif

GpibIniStore::GpibIniStore() {
    for (tBoardConfig& slot : boardCache) boardFullDefault(&slot);
    for (bool& known : slotIsDefault) known = true;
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

// The slot whose section name `name` is, as the document compares names,
// or -1. The digits after the prefix give the only slot it can be; the
// document's own comparison decides.
int boardSlotOf(const IniDocument* doc, const char* name) {
    const char* p = name;
    while (*p == ' ' || (*p >= 9 && *p <= 13)) ++p;
    long n = sectionNumberCandidate(SectionKind::Board, p);
    if (n < 0) return -1;
    char expected[kSectionNameSize];
    writeSectionName(SectionKind::Board, static_cast<unsigned>(n), expected);
    bool same = doc->caseSensitive ? std::strcmp(name, expected) == 0 : iniCompareNames(name, expected) == 0;
    return same ? static_cast<int>(n) : -1;
}

}  // namespace

bool _refreshBoardCache(GpibIniStore& store, const int32_t* loadStatus) {
    if (*loadStatus != 0 || !store.current) return false;
    // One pass over the sections tells which slots have one; a lookup per
    // slot would hash a hundred names.
    const IniDocument* doc = store.current->document;
    bool present[kBoardSlots] = {};
    for (size_t i = 0; i < doc->sectionCount; ++i) {
        int n = boardSlotOf(doc, doc->sections[i]->name);
        if (n >= 0) present[n] = true;
    }
    bool changed = false;
    for (int n = 0; n < kBoardSlots; ++n) {
        tBoardConfig& slot = store.boardCache[n];
        if (!present[n]) {
            // What reading an absent section leaves, without the work.
            if (!store.slotIsDefault[n] && !boardEqual(fullDefaults(), slot)) {
                slot = fullDefaults();
                changed = true;
            }
            store.slotIsDefault[n] = true;
            continue;
        }
        store.slotIsDefault[n] = false;
        char section[kSectionNameSize];
        writeSectionName(SectionKind::Board, static_cast<unsigned>(n), section);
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

bool reloadCurrentInstance(GpibIniStore& store, int32_t* loadStatus, bool keepOpen) {
    DocumentLockGuard guard(store);
    // The same bytes parse to the same document: nothing to load, and the
    // cache needs a refresh only when this document was committed since.
    if (store.current && store.current->matchesFile(keepOpen)) {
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
