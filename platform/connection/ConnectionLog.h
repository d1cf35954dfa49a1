#pragma once
// One line on standard error for what a host must not keep silent: a refused
// peer, a malformed message, a host operation that failed.

namespace platform::ipc {

[[gnu::format(printf, 1, 2)]] void logLine(const char* format, ...);

} // namespace platform::ipc
