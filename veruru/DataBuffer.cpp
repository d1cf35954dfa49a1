/*
 * Allocates, frees or hands over a result buffer, choosing between mmap and malloc by length
 * alone. Nothing records the choice, so the length given at allocation must come back unchanged: 4
 * MiB exactly is mapped, one byte less is malloc'd.
 */
#include "veruru/DataBuffer.h"

#include <sys/mman.h>

namespace Veruru {

namespace {

// From here on a result is mapped rather than malloc'd.
constexpr size_t MappedFrom = size_t(4) << 20;

void unmap(void*, uint8_t* bytes, size_t length)
{
    ::munmap(bytes, length);
}

} // namespace

uint8_t* allocateResultBuffer(size_t length)
{
    void* p = nullptr;
    if (length >= MappedFrom) {
        p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // mmap reports failure with MAP_FAILED, not null; converting it lets both branches share
        // the check below.
        if (p == MAP_FAILED)
            p = nullptr;
        else
            (void)::madvise(p, length, MADV_HUGEPAGE); // advice only: no huge pages is no failure
    } else {
        p = std::malloc(length);
    }
    if (!p)
        platform::Exception::raise(platform::NSMallocException, "cannot allocate " + std::to_string(length) + " bytes");
    return static_cast<uint8_t*>(p);
}

// Only for a buffer not yet adopted, since the data object releases it afterwards.
void freeResultBuffer(uint8_t* bytes, size_t length)
{
    if (length >= MappedFrom)
        ::munmap(bytes, length);
    else
        std::free(bytes);
}

platform::Ref<platform::Data> adoptResultBuffer(uint8_t* bytes, size_t length)
{
    if (length >= MappedFrom)
        return platform::Data::withBytesNoCopy(bytes, length, unmap, nullptr);
    return platform::Data::withMallocBuffer(bytes, length);
}

} // namespace Veruru
