/*
 * Sends the heap calls through one shared, unlocked pointer to a function table.
 */
#include "ini/ini_memory.h"

#include <cstdlib>

namespace {
const IniAllocator runtimeHeap = {std::malloc, std::realloc, std::free};
const IniAllocator* current = &runtimeHeap;
}  // namespace

void* iniAllocBytes(size_t size) { return current->alloc(size); }
void* iniReallocBytes(void* block, size_t size) { return current->realloc(block, size); }
void iniFreeBytes(void* block) { current->free(block); }

// Keeps the pointer, not a copy: the table must outlive its use.
void iniSetAllocator(const IniAllocator* allocator) { current = allocator ? allocator : &runtimeHeap; }
