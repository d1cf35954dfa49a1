#pragma once
// The reason text of the magic-data exceptions:
//   "[" class " " operation "]" suffix
// where the suffix is ": " and the corruption sentence from the running
// application's "Localizable" string table, or empty when the table gives
// an empty text.

#include "platform/core/Object.h"

#include <string>
#include <string_view>

namespace Veruru {

inline constexpr std::string_view MagicCorruptionSentence = "There is a data corruption problem.";

// The receiver's class name: its registered runtime class, else its C++
// type without the namespace ("Data", "MutableData").
std::string receiverClassName(const platform::Object& receiver);

std::string magicDecodingReason(const platform::Object& receiver, std::string_view operation);

} // namespace Veruru
