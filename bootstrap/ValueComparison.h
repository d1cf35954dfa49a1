#pragma once
// The comparison operation of a value (compare:) for the kinds of value
// that offer one: strings, numbers and dates, or any object whose class
// answers "compare:" through the runtime.

#include "platform/core/Object.h"

namespace QuoinObj {

/// -1, 0 or 1; a missing right-hand value orders the left one after it.
int compareValues(const platform::Object& left, const platform::Object* right);

} // namespace QuoinObj
