#pragma once
// Memory for objects. Property lists, messages and script values are trees
// of many small objects made and dropped together, which a general-purpose
// allocator serves poorly; objects of up to 256 bytes come from per-thread
// lists of free blocks of their size class instead. Blocks are carved from
// 64 KiB chunks and reused, never returned: the pool only ever holds as much
// as the busiest moment needed. A block freed on another thread joins that
// thread's list. Sanitizer builds, and a process started with
// FERRULE_OBJECT_POOL=0 (for valgrind), use the ordinary allocator, so they
// still see every object's lifetime.

#include <cstddef>

namespace platform::ObjectAllocator {

void* allocate(size_t size);
void deallocate(void* block, size_t size) noexcept;

} // namespace platform::ObjectAllocator
