#pragma once

#include <cerrno>

namespace platform {

// Calls f again while it fails with EINTR: a signal handled while a system
// call waited is no reason to fail the call. f returns what the call returns
// (-1 and errno on failure).
template<typename F>
auto retryOnInterrupt(F f)
{
    decltype(f()) r;
    do
        r = f();
    while (r == -1 && errno == EINTR);
    return r;
}

} // namespace platform
