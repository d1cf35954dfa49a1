#pragma once
// QuoinObj data operations: hexadecimal text, decoding as text, and the
// readable dump that replaces the platform's description of data while
// the library is loaded (see DataDescriptionHook.cpp).

#include "platform/core/Data.h"
#include "platform/core/String.h"
#include "platform/core/TextEncoding.h"

namespace QuoinObj {

/// Two upper-case digits per byte, no separators.
platform::Ref<platform::String> hexDump(const platform::Data& self);

/// Two upper-case digits per byte, separator (NUL: none) between bytes.
platform::Ref<platform::String> hexDumpWithSeparator(const platform::Data& self, char separator);

/// The bytes decoded in the encoding; empty data gives ""; none when the
/// bytes are not valid text in it.
platform::Ref<platform::String> stringValue(const platform::Data& self, platform::StringEncoding encoding);
platform::Ref<platform::MutableString> mutableStringValue(const platform::Data& self, platform::StringEncoding encoding);

/// "NSData <n> bytes:" and rows of 16 bytes in hexadecimal and as
/// characters; past 1040 bytes the dump ends with "...".
platform::Ref<platform::String> description(const platform::Data& self);

} // namespace QuoinObj
