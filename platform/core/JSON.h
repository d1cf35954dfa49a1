#pragma once
// JSON in and out of the object model, for the line-oriented files of the
// scripted panels and other small machine-readable files. Objects become
// Dictionary, arrays Array, strings String, integers and reals Number,
// true/false the boolean numbers and null the Null object.

#include "platform/core/Object.h"

#include <string>
#include <string_view>

namespace platform {

// none, with *error set, for text that is not one JSON value. Nesting is
// bounded; nothing the input says can make the reader allocate unboundedly.
Ref<Object> parseJSON(std::string_view text, std::string* error = nullptr);

// Compact, one line. none becomes null.
std::string toJSON(const Object* value);

} // namespace platform
