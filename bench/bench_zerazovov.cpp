// Zerazovov figures, each against a reference measured in the same run:
//   log.write        lines/s of a passing message to a file, against a loop
//                    that formats the same time-stamped line and write(2)s it
//   log.dropped      ns of a message below the threshold, against an empty
//                    function called through the same variadic interface
//   version.compare  comparisons/s, against glibc strverscmp on the same pairs

#include "BenchReport.h"

#include "bootstrap/QOLog.h"
#include "bootstrap/QOVersion.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace platform;
using namespace QuoinObj;

namespace {

std::string scratch()
{
    std::string dir = std::filesystem::temp_directory_path().string() + "/bench-zerazovov-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    return dir;
}

// The reference line: the same stamp, name, mark and message, formatted by
// snprintf and written unbuffered.
void referenceLine(int fd, const char* name, const char* disk)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm t;
    localtime_r(&now.tv_sec, &t);
    char line[256];
    int n = std::snprintf(line, sizeof line, "%04d-%02d-%02d %02d:%02d:%02d.%03d: %s[%s]: Disk %s is full\n", t.tm_year + 1900, t.tm_mon + 1,
        t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, int(now.tv_nsec / 1000000), name, "W", disk);
    if (::write(fd, line, size_t(n)) != n)
        std::abort();
}

void benchLogWrite(const std::string& dir)
{
    constexpr int lines = 300000;
    auto log = QOLog::logWithPath_andThreshold(S(dir + "/log.write.log"), QOLog::Debug);
    QOLog::setDefaultLog(log);
    auto disk = S("Work");
    std::string name = QOLog::_processName()->utf8();
    int fd = ::open((dir + "/reference.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);

    double best = 0, bestReference = 0;
    for (int round = 0; round < 3; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < lines; ++i)
            referenceLine(fd, name.c_str(), "Work");
        bestReference = std::max(bestReference, lines / bench::secondsSince(t0));
        t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < lines; ++i)
            WARN("Disk %@ is full", disk);
        best = std::max(best, lines / bench::secondsSince(t0));
    }
    ::close(fd);
    QOLog::setDefaultLog(nullptr);
    bench::report("log.write", best, "lines/s", bestReference, best / bestReference, ">=0.8");
}

// The reference: the same variadic shape down to a call that does nothing.
__attribute__((noinline)) void emptyCall(int32_t severity, std::string_view format, std::span<const FormatArg> args)
{
    asm volatile("" : : "r"(severity), "r"(format.data()), "r"(args.data()) : "memory");
}
template<typename... Args>
void EMPTY(std::string_view format, const Args&... args)
{
    const FormatArg list[] = { FormatArg(args)..., FormatArg(nullptr) };
    emptyCall(QOLog::Debug, format, std::span<const FormatArg>(list, sizeof...(Args)));
}

void benchLogDropped(const std::string& dir)
{
    constexpr int calls = 50000000;
    QOLog::setDefaultLog(QOLog::logWithPath_andThreshold(S(dir + "/log.dropped.log"), QOLog::Error));
    auto disk = S("Work");
    double best = 1e9, bestReference = 1e9;
    for (int round = 0; round < 3; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i)
            EMPTY("Disk %@ is full %d", disk, i);
        bestReference = std::min(bestReference, bench::secondsSince(t0) * 1e9 / calls);
        t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i)
            DEBUG("Disk %@ is full %d", disk, i);
        best = std::min(best, bench::secondsSince(t0) * 1e9 / calls);
    }
    QOLog::setDefaultLog(nullptr);
    if (std::filesystem::file_size(dir + "/log.dropped.log") != 0)
        std::abort();
    bench::report("log.dropped", best, "ns", bestReference, best / bestReference, "<=10");
}

// Version strings of the shapes people write: dotted numbers, letter
// suffixes, leading zeros, blanks.
std::string randomVersion(std::mt19937& rng)
{
    static const char* suffixes[] = { "", "", "", "b", "a", "rc", " beta" };
    std::string v = std::to_string(rng() % 12);
    int parts = 1 + int(rng() % 3);
    for (int i = 0; i < parts; ++i)
        v += "." + std::to_string(rng() % 25);
    if (const char* suffix = suffixes[rng() % 7]; *suffix)
        v += suffix + std::to_string(rng() % 5);
    return v;
}

void benchVersionCompare()
{
    constexpr size_t pairs = 1000000;
    std::mt19937 rng(20080315);
    std::vector<std::string> a, b;
    std::vector<Ref<String>> sa, sb;
    for (size_t i = 0; i < pairs; ++i) {
        a.push_back(randomVersion(rng));
        // Half the pairs share a prefix, as versions of one program do.
        b.push_back(rng() % 2 ? a.back().substr(0, a.back().size() / 2) + randomVersion(rng) : randomVersion(rng));
        sa.push_back(S(a.back()));
        sb.push_back(S(b.back()));
    }
    long sink = 0;
    double best = 0, bestReference = 0;
    for (int round = 0; round < 3; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < pairs; ++i)
            sink += strverscmp(a[i].c_str(), b[i].c_str()) > 0;
        bestReference = std::max(bestReference, pairs / bench::secondsSince(t0));
        t0 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < pairs; ++i)
            sink += QOVersion::compareVersion_toVersion(*sa[i], *sb[i]);
        best = std::max(best, pairs / bench::secondsSince(t0));
    }
    asm volatile("" : : "r"(sink));
    bench::report("version.compare", best, "comparisons/s", bestReference, best / bestReference, ">=0.5");
}

} // namespace

int main()
{
    std::string dir = scratch();
    if (bench::selected("log.write"))
        benchLogWrite(dir);
    if (bench::selected("log.dropped"))
        benchLogDropped(dir);
    if (bench::selected("version.compare"))
        benchVersionCompare();
    std::filesystem::remove_all(dir);
    return 0;
}
