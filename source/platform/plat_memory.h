// The platform allocator for the objects the store and the worker create.
#ifndef QOR488CONFIG_PLATFORM_PLAT_MEMORY_H
#define QOR488CONFIG_PLATFORM_PLAT_MEMORY_H

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

enum PlatAllocFlags : uint32_t { PlatAllocNone = 0 };

void* platAlloc(size_t size, uint32_t flags, int32_t* status);
void platFree(void* block);

// Test hook: the number of platAlloc calls that still succeed (-1: all).
void platSetAllocationBudget(long budget);

// Constructs a T in platform memory; null when memory runs out.
template <typename T, typename... Args>
T* platNew(Args&&... args) {
    void* block = platAlloc(sizeof(T), PlatAllocNone, nullptr);
    return block ? new (block) T(std::forward<Args>(args)...) : nullptr;
}

template <typename T>
void platDelete(T* object) {
    if (!object) return;
    object->~T();
    platFree(object);
}

// A T made before any code of the process runs (constant initialisation)
// and never destroyed: for objects that a library thread may still use
// while an exiting process runs the static destructors.
template <typename T>
union PlatNeverDestroyed {
    constexpr PlatNeverDestroyed() : value() {}
    ~PlatNeverDestroyed() {}
    T value;
};

#endif
