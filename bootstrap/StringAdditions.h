#pragma once
// QuoinObj string operations: emptiness, absolute paths, trimming,
// character filtering, tag substitution and readings of text as a number,
// a truth value or hexadecimal bytes. Each takes the string it serves as
// its first argument.

#include "platform/core/CharacterSet.h"
#include "platform/core/Data.h"
#include "platform/core/Dictionary.h"
#include "platform/core/Number.h"
#include "platform/core/String.h"

#include <cstdint>

namespace QuoinObj {

/// True when the string has at least one character.
bool isNonEmpty(const platform::String& self);

/// The receiver appended to base (none: "/") as one component, standardised.
platform::Ref<platform::String> formAbsolutePathRelativeTo(const platform::String& self, const platform::Ref<platform::String>& base);

/// A copy without the platform's whitespace (in-line spaces) at both ends.
platform::Ref<platform::String> stringByTrimmingWhitespace(const platform::String& self);

/// A copy without the characters of the set, the others in their order.
platform::Ref<platform::String> stringByRemovingCharactersInSet(const platform::String& self, const platform::CharacterSet& set);

/// A copy with the first occurrence of each tag (found regardless of letter
/// case) replaced by its non-empty value, tags applied in the table's order.
platform::Ref<platform::String> stringBySubstitutingTags(const platform::String& self, const platform::Dictionary& tags);

/// A double when the text holds ".", else a signed 32-bit integer.
platform::Ref<platform::Number> numberValue(const platform::String& self);

/// "YES" or "TRUE" in any letter case, or an integer reading above 0.
bool boolValue(const platform::String& self);

/// Bytes from pairs of hexadecimal digits; other characters count as 0 and
/// an odd last digit is dropped.
platform::Ref<platform::Data> reverseHexDump(const platform::String& self);

/// In place: substituteTags as stringBySubstitutingTags does it.
void substituteTags(platform::MutableString& self, const platform::Dictionary& tags);

/// In place: removes whitespace and NUL characters at both ends.
void trimWhitespace(platform::MutableString& self);

/// The value of one upper-case hexadecimal digit; 0 for anything else.
uint8_t hex2byte(char c);

} // namespace QuoinObj
