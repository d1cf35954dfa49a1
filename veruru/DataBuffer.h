#pragma once
// An immutable data object whose bytes a writer fills in place, so results
// are built without zero-filling or a second copy.

#include "platform/core/Data.h"
#include "platform/core/Exception.h"

#include <cstdlib>
#include <string>

namespace Veruru {

template<typename Fill>
platform::Ref<platform::Data> dataFilledBy(size_t length, Fill fill)
{
    if (length == 0)
        return platform::Data::empty();
    auto* bytes = static_cast<uint8_t*>(std::malloc(length));
    if (!bytes)
        platform::Exception::raise(platform::NSMallocException, "cannot allocate " + std::to_string(length) + " bytes");
    try {
        fill(bytes);
    } catch (...) {
        std::free(bytes);
        throw;
    }
    return platform::Data::withMallocBuffer(bytes, length);
}

} // namespace Veruru
