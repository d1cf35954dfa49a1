#pragma once
// A whole regular file in one buffer of exactly its size: no growth, no
// zero-filling, so a 1 GiB file costs 1 GiB. Bounded by maxLength; a file
// that changes length while it is read is an error, not a torn result.

#include "platform/core/Data.h"

#include <string>

namespace Veruru {

// none, with *error set, when the file cannot be read whole.
platform::Ref<platform::Data> contentsOfFile(const std::string& path, size_t maxLength, std::string* error);

} // namespace Veruru
