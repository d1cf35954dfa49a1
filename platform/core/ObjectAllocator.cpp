/*
 * Serves small objects from per-thread free lists, one for each 16-byte step up to 256 bytes, and
 * leaves the rest to malloc. allocate pops a free block or carves a new one from the current
 * chunk; deallocate pushes the block onto the calling thread's list, so no lock is needed.
 * deallocate must get the size that allocate got, because that size picks the list.
 */
#include "platform/core/ObjectAllocator.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define FERRULE_POOLED_OBJECTS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FERRULE_POOLED_OBJECTS 0
#endif
#endif
#ifndef FERRULE_POOLED_OBJECTS
#define FERRULE_POOLED_OBJECTS 1
#endif

namespace platform::ObjectAllocator {

namespace {

constexpr size_t Granule = 16;
constexpr size_t MaxPooled = 256;
constexpr size_t Classes = MaxPooled / Granule;
constexpr size_t ChunkSize = 64 * 1024;

// The link is stored inside the freed block itself, so Granule must stay large enough to hold a
// pointer.
struct FreeBlock {
    FreeBlock* next;
};

struct ThreadPool {
    FreeBlock* free[Classes] = {};
    char* chunk = nullptr;
    size_t chunkLeft = 0;
};

thread_local ThreadPool t_pool;

// Decided once, before the first object: FERRULE_OBJECT_POOL=0 turns the
// pool off, so memory checkers such as valgrind see every object.
bool pooled()
{
    // Both allocate and deallocate ask this, so the answer must not change while the process runs,
    // or a pooled block could reach free().
    static const bool on = [] {
        const char* v = std::getenv("FERRULE_OBJECT_POOL");
        return FERRULE_POOLED_OBJECTS && !(v && v[0] == '0');
    }();
    return on;
}

// Rounds up to a zero-based class: 1 to 16 give 0, 17 gives 1 and 256 gives 15. A size of 0 would
// wrap, so callers rule it out first.
size_t classOf(size_t size) { return (size + Granule - 1) / Granule - 1; }

void* carve(ThreadPool& pool, size_t blockSize)
{
    if (pool.chunkLeft < blockSize) {
        // The tail of the old chunk is dropped; at most one block's worth.
        pool.chunk = static_cast<char*>(std::malloc(ChunkSize));
        if (!pool.chunk)
            throw std::bad_alloc();
        pool.chunkLeft = ChunkSize;
    }
    void* block = pool.chunk;
    pool.chunk += blockSize;
    pool.chunkLeft -= blockSize;
    return block;
}

} // namespace

void* allocate(size_t size)
{
    if (!pooled() || size == 0 || size > MaxPooled) {
        void* p = std::malloc(size ? size : 1);
        if (!p)
            throw std::bad_alloc();
        return p;
    }
    ThreadPool& pool = t_pool;
    size_t c = classOf(size);
    if (FreeBlock* b = pool.free[c]) {
        pool.free[c] = b->next;
        return b;
    }
    return carve(pool, (c + 1) * Granule);
}

void deallocate(void* block, size_t size) noexcept
{
    if (!block)
        return;
    if (!pooled() || size == 0 || size > MaxPooled) {
        std::free(block);
        return;
    }
    ThreadPool& pool = t_pool;
    size_t c = classOf(size);
    auto* b = static_cast<FreeBlock*>(block);
    b->next = pool.free[c];
    pool.free[c] = b;
}

} // namespace platform::ObjectAllocator
