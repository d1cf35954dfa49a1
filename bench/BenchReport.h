#pragma once
// The one summary line every benchmark figure ends in:
//   BENCH name=NAME value=V unit=U reference=R ratio=X target=OPT
// `make bench ONLY=prefix` sets FERRULE_BENCH_ONLY; selected() tells a
// benchmark whether to measure a figure at all.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace bench {

inline bool selected(std::string_view name)
{
    const char* only = std::getenv("FERRULE_BENCH_ONLY");
    return !only || !*only || name.substr(0, std::string_view(only).size()) == only;
}

// A figure with a reference measured in the same run.
inline void report(std::string_view name, double value, std::string_view unit, double reference, double ratio, std::string_view target)
{
    std::printf("BENCH name=%.*s value=%.6g unit=%.*s reference=%.6g ratio=%.3f target=%.*s\n", int(name.size()), name.data(), value,
        int(unit.size()), unit.data(), reference, ratio, int(target.size()), target.data());
    std::fflush(stdout);
}

// A figure with no reference (a peak memory, a rate): ratio is the value.
inline void report(std::string_view name, double value, std::string_view unit, std::string_view target)
{
    std::printf("BENCH name=%.*s value=%.6g unit=%.*s reference=none ratio=%.6g target=%.*s\n", int(name.size()), name.data(), value,
        int(unit.size()), unit.data(), value, int(target.size()), target.data());
    std::fflush(stdout);
}

inline double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace bench
