/*
 * Wraps malloc and free behind a shared atomic countdown that can force failures.
 */
#include "platform/plat_memory.h"
#include "platform/plat_status.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<long> budget{-1};
}

void* platAlloc(size_t size, uint32_t, int32_t* status) {
    long left = budget.load();
    // A failed exchange reloads left, so racing threads can't spend one unit twice.
    while (left > 0 && !budget.compare_exchange_weak(left, left - 1)) {
    }
    // malloc(0) may return null, which would pass for exhaustion.
    void* block = left == 0 ? nullptr : std::malloc(size ? size : 1);
    if (!block) platMergeStatus(status, kPlatErrorMemory);
    return block;
}

void platFree(void* block) { std::free(block); }

void platSetAllocationBudget(long allowed) { budget = allowed; }
