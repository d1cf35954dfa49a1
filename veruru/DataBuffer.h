#pragma once
// An immutable data object whose bytes a writer fills in place, so results
// are built without zero-filling or a second copy. Large results are mapped
// with transparent huge pages asked for: filling 64 MiB otherwise costs
// sixteen thousand page faults, a third of the cipher's own time.

#include "platform/core/Data.h"
#include "platform/core/Exception.h"

#include <cstdlib>
#include <string>

namespace Veruru {

// The bytes of a new buffer of length bytes; raises NSMallocException.
uint8_t* allocateResultBuffer(size_t length);
// Wraps a buffer from allocateResultBuffer, which the data then owns.
platform::Ref<platform::Data> adoptResultBuffer(uint8_t* bytes, size_t length);
void freeResultBuffer(uint8_t* bytes, size_t length);

template<typename Fill>
platform::Ref<platform::Data> dataFilledBy(size_t length, Fill fill)
{
    if (length == 0)
        return platform::Data::empty();
    uint8_t* bytes = allocateResultBuffer(length);
    try {
        fill(bytes);
    } catch (...) {
        freeResultBuffer(bytes, length);
        throw;
    }
    return adoptResultBuffer(bytes, length);
}

} // namespace Veruru
