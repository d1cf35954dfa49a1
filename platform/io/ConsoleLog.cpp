/*
 * Builds a whole log line in memory, with local time, process name and process id before the
 * message, and passes it to standard error in one call; the result of the write is ignored.
 */
#include "platform/io/ConsoleLog.h"

#include "platform/io/ProcessInfo.h"
#include "platform/io/System.h"

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace platform {

void consoleLogLineUTF8(std::string_view message)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    char stamp[64];
    // tm_year counts from 1900 and tm_mon from 0. Nanoseconds are cut to milliseconds: 412999999
    // prints as 412.
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03ld ", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
        local.tm_hour, local.tm_min, local.tm_sec, now.tv_nsec / 1000000);
    const ProcessInfo& info = ProcessInfo::processInfo();
    std::string line = stamp;
    line += info.processNameUTF8();
    line += '[';
    line += std::to_string(info.processIdentifier());
    line += "] ";
    line += message;
    if (line.back() != '\n')
        line += '\n';
    (void)sys::writeAllNoSigpipe(STDERR_FILENO, line.data(), line.size());
}

void consoleLogLine(const String& message)
{
    consoleLogLineUTF8(message.utf8());
}

} // namespace platform
