#pragma once
// Shared by the property-list tests: a list holding every value kind, and
// a strict comparison that tells booleans from integers and names the path
// of the first difference.

#include "platform/core/Object.h"

#include <string>

namespace plisttest {

// Every kind of value, with edge values of each. Dates are whole seconds
// (the XML form keeps whole seconds); forOracle leaves out what other
// readers legitimately change: NaN, infinities, a carriage return, C0
// controls, 4-byte floats.
platform::Ref<platform::Object> everyKind(bool forOracle = false);

// "" when equal, else where and how they differ.
std::string difference(const platform::Object* expected, const platform::Object* actual, const std::string& path = "$");

// Reads a whole file; "" when it cannot be read.
std::string readFile(const std::string& path);
bool writeFile(const std::string& path, std::string_view bytes);

} // namespace plisttest
