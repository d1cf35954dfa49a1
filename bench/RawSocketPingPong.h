#pragma once
// The reference the round-trip benchmarks measure against: a raw ping-pong
// of fixed-size messages over a Unix socket pair between this process and a
// forked child, with nothing between the two but read and write.

#include "BenchReport.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {

inline bool readExactly(int fd, void* buf, size_t n)
{
    auto* p = static_cast<uint8_t*>(buf);
    while (n) {
        ssize_t got = ::read(fd, p, n);
        if (got <= 0)
            return false;
        p += got;
        n -= size_t(got);
    }
    return true;
}

inline bool writeExactly(int fd, const void* buf, size_t n)
{
    auto* p = static_cast<const uint8_t*>(buf);
    while (n) {
        ssize_t put = ::write(fd, p, n);
        if (put <= 0)
            return false;
        p += put;
        n -= size_t(put);
    }
    return true;
}

// The best of several batches, in microseconds per round trip.
template<typename F>
double microsecondsPerRoundTrip(int iterations, F roundTrip)
{
    for (int i = 0; i < iterations / 10; ++i)
        roundTrip();
    double best = 1e30;
    for (int batch = 0; batch < 5; ++batch) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < iterations; ++i)
            roundTrip();
        best = std::min(best, secondsSince(t0) * 1e6 / iterations);
    }
    return best;
}

// `request` bytes there, `reply` bytes back, in microseconds per round trip.
inline double rawPingPong(size_t request, size_t reply, int iterations)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) < 0)
        std::exit(1);
    pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::vector<uint8_t> in(request), out(reply, 0x5a);
        while (readExactly(fds[1], in.data(), request) && writeExactly(fds[1], out.data(), reply)) { }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::vector<uint8_t> out(request, 0x5a), in(reply);
    double us = microsecondsPerRoundTrip(iterations, [&] {
        if (!writeExactly(fds[0], out.data(), request) || !readExactly(fds[0], in.data(), reply))
            std::exit(1);
    });
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    return us;
}

} // namespace bench
