#pragma once
// QuoinObj colour operations: colours as text "(r,g,b)" and as data.
//
// Colour data is 22 bytes: "QOCL", format version 1, colour space 1
// (device RGB), then red, green, blue and alpha as IEEE 754 single
// precision, big-endian.

#include "bootstrap/Color.h"
#include "platform/core/Data.h"
#include "platform/core/String.h"

namespace QuoinObj {

/// "(%f,%f,%f)": red, green and blue with six decimals; alpha is not written.
platform::Ref<platform::String> rgbStringFromColor(const Color& self);

/// Reads the text property-list list "(r,g,b[,a])". Missing components are
/// 0, a missing alpha is 1 (opaque). Raises NSParseErrorException for text
/// that is not a property list, NSInvalidArgumentException for one that is
/// not a list.
platform::Ref<Color> colorFromRGBString(const platform::String& text);

platform::Ref<platform::Data> dataFromColor(const Color& self);

/// none for none; NSInvalidUnarchiveOperationException for data that is
/// not a colour archive.
platform::Ref<Color> colorFromData(const platform::Ref<platform::Data>& data);

} // namespace QuoinObj
