#include "platform/connection/ConnectionLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace platform::ipc {

void logLine(const char* format, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    // One write, so lines of several processes do not interleave.
    std::string line = std::string("ferrule connection: ") + buf + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace platform::ipc
