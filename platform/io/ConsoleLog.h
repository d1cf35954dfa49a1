#pragma once
// The console log: one line to standard error per message,
//   "2024-05-01 14:03:07.412 ferrule[4242] message"
// written with a single write(2) so lines of several processes sharing the
// stream do not interleave. consoleLog formats first (printf conversions and
// %@); consoleLogLine takes the message as it is, never as a format.

#include "platform/core/Format.h"
#include "platform/core/String.h"

#include <string_view>

namespace platform {

void consoleLogLine(const String& message);
void consoleLogLineUTF8(std::string_view message);

template<typename... Args>
void consoleLog(std::string_view fmt, const Args&... args)
{
    consoleLogLineUTF8(formatUTF8(fmt, args...));
}

} // namespace platform
