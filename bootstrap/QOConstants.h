#pragma once
// The exported names of the maker's libraries: exception names and
// dictionary keys, each a constant whose text is its own name.

#include <string_view>

namespace QuoinObj {

inline constexpr std::string_view QOUniqueProcessIDKey = "QOUniqueProcessIDKey";
inline constexpr std::string_view QOClassNameKey = "QOClassNameKey";
inline constexpr std::string_view QOBadMagicDataException = "QOBadMagicDataException";
inline constexpr std::string_view QOCorruptMagicDataException = "QOCorruptMagicDataException";
inline constexpr std::string_view QOSubclassResponsibilityException = "QOSubclassResponsibilityException";
inline constexpr std::string_view QOBadPropertyListFormatException = "QOBadPropertyListFormatException";
inline constexpr std::string_view QOFileAccessException = "QOFileAccessException";
inline constexpr std::string_view QOFileNotFoundException = "QOFileNotFoundException";
inline constexpr std::string_view QOSingletonViolationException = "QOSingletonViolationException";
inline constexpr std::string_view QOInstanceNotAllowedException = "QOInstanceNotAllowedException";

} // namespace QuoinObj
