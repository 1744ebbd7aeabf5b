// Every heap allocation of the engine goes through these three calls, so
// that tests can make any one of them fail and check the -12 paths.
#ifndef QOR488CONFIG_INI_MEMORY_H
#define QOR488CONFIG_INI_MEMORY_H

#include <cstddef>

void* iniAllocBytes(size_t size);
void* iniReallocBytes(void* block, size_t size);
void iniFreeBytes(void* block);

// Test hook: the allocator the engine uses (null restores the runtime heap).
struct IniAllocator {
    void* (*alloc)(size_t size);
    void* (*realloc)(void* block, size_t size);
    void (*free)(void* block);
};
void iniSetAllocator(const IniAllocator* allocator);

#endif
