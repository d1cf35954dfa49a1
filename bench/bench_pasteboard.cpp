// Pasteboard figures, each against plain files in the same directory:
//   pasteboard.100mb         write a 100 MB value in one process, read it in
//                            another; reference: the same bytes as a plain file
//   pasteboard.100mb.memory  peak resident memory of those two processes
//   pasteboard.small         small set+get pairs per second; reference: a
//                            plain file replaced by rename and read back
#include "bench/BenchReport.h"
#include "platform/pasteboard/Pasteboard.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using Clock = std::chrono::steady_clock;

// 104,857,600 bytes, a multiple of both 4096 and 8, which filledBuffer and checksum rely on to
// cover the whole value evenly.
static constexpr size_t BigSize = 100u << 20;

// seconds comes from the child itself through a pipe, peakBytes from the kernel when the child is
// reaped.
struct ChildResult {
    double seconds = 0;
    double peakBytes = 0;
};

// Runs `work` in a fresh child; it answers the seconds it measured.
static ChildResult inChild(const std::function<double()>& work)
{
    int p[2];
    if (::pipe(p) != 0)
        std::exit(1);
    // A separate process for each piece of work gives it a peak memory figure of its own and makes
    // the reader start without the writer's memory.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(p[0]);
        // work may call exit on failure. Nothing is then written, and the parent's read comes up
        // short.
        double s = work();
        if (::write(p[1], &s, sizeof s) != sizeof s)
            ::_exit(1);
        ::_exit(0);
    }
    ::close(p[1]);
    ChildResult r;
    // A short read is marked with -1, which the check below treats like a bad exit status.
    if (::read(p[0], &r.seconds, sizeof r.seconds) != sizeof r.seconds)
        r.seconds = -1;
    ::close(p[0]);
    int status;
    struct rusage usage;
    ::wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || r.seconds < 0) {
        std::fprintf(stderr, "bench_pasteboard: a child failed\n");
        std::exit(1);
    }
    // Linux gives ru_maxrss in units of 1024 bytes, so 153,600 becomes 157,286,400 bytes.
    r.peakBytes = double(usage.ru_maxrss) * 1024;
    return r;
}

// Writes to all 25,600 pages, so they are resident before a caller starts its clock. Each page is
// filled with the low byte of its index, so the pattern repeats after 256 pages.
static Ref<MutableData> filledBuffer()
{
    auto data = MutableData::withUninitializedLength(BigSize);
    for (size_t i = 0; i < BigSize; i += 4096)
        std::memset(data->mutableBytes() + i, int(i / 4096), std::min<size_t>(4096, BigSize - i));
    return data;
}

// Reads the whole value, so that data which is merely mapped has to be paged in within the timed
// span. A tail shorter than 8 bytes would be left out; BigSize has none.
static uint64_t checksum(const uint8_t* bytes, size_t length)
{
    uint64_t sum = 0;
    for (size_t i = 0; i + 8 <= length; i += 8) {
        uint64_t v;
        std::memcpy(&v, bytes + i, 8);
        sum += v;
    }
    return sum;
}

// Being volatile, it keeps the compiler from dropping the checksum as an unused result.
static volatile uint64_t sink;

static double pasteboardWrite()
{
    // Filled before the clock starts: the figure is for handing over the value, not for making it.
    auto data = filledBuffer();
    auto t0 = Clock::now();
    auto pb = Pasteboard::pasteboardWithName(*S("bench"));
    pb->declareTypes_owner(*Array::of({ S("bin") }), {});
    if (!pb->setData_forType(*data, *S("bin")))
        std::exit(1);
    return bench::secondsSince(t0);
}

static double pasteboardRead()
{
    auto t0 = Clock::now();
    // Finds the value by name alone, so a pasteboardWrite child must have finished before this one
    // runs.
    auto data = Pasteboard::pasteboardWithName(*S("bench"))->dataForType(*S("bin"));
    if (!data || data->length() != BigSize)
        std::exit(1);
    sink = checksum(data->bytes(), data->length());
    return bench::secondsSince(t0);
}

static double fileWrite(const std::string& path)
{
    auto data = filledBuffer();
    auto t0 = Clock::now();
    // A new file, as the pasteboard writes one: truncating the old one in
    // place would make ext4 flush on close and flatter the pasteboard.
    ::unlink(path.c_str());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    for (size_t done = 0; fd >= 0 && done < BigSize;) {
        ssize_t n = ::write(fd, data->bytes() + done, BigSize - done);
        if (n <= 0)
            std::exit(1);
        done += size_t(n);
    }
    ::close(fd);
    return bench::secondsSince(t0);
}

static double fileRead(const std::string& path)
{
    auto t0 = Clock::now();
    int fd = ::open(path.c_str(), O_RDONLY);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        std::exit(1);
    auto data = MutableData::withUninitializedLength(size_t(st.st_size));
    for (size_t done = 0; done < data->length();) {
        ssize_t n = ::read(fd, data->mutableBytes() + done, data->length() - done);
        // Zero here means the file ended before the size fstat gave, which counts as a failure
        // like an error does.
        if (n <= 0)
            std::exit(1);
        done += size_t(n);
    }
    ::close(fd);
    sink = checksum(data->bytes(), data->length());
    return bench::secondsSince(t0);
}

// Runs three rounds and keeps the fastest time but the highest peak: noise only slows a run down,
// while memory is judged by its worst case.
static void bigValue(const std::string& dir)
{
    std::string plain = dir + "/plain";
    double best = 1e9, bestReference = 1e9, peak = 0;
    for (int round = 0; round < 3; ++round) {
        auto w = inChild(pasteboardWrite);
        auto r = inChild(pasteboardRead);
        // Takes the best sum of one round's write and read, not the best write and best read from
        // different rounds.
        best = std::min(best, w.seconds + r.seconds);
        peak = std::max({ peak, w.peakBytes, r.peakBytes });
        auto fw = inChild([&] { return fileWrite(plain); });
        auto fr = inChild([&] { return fileRead(plain); });
        bestReference = std::min(bestReference, fw.seconds + fr.seconds);
        std::printf("# round %d: pasteboard write %.3fs read %.3fs; file write %.3fs read %.3fs\n", round, w.seconds, r.seconds, fw.seconds,
            fr.seconds);
    }
    // Both figures come from the same runs. The ratio is of the times.
    double mb = double(BigSize) / 1e6;
    // Speeds are reported but the ratio is of times: 0.3 s against 0.2 s prints about 350 and 524
    // MB/s with a ratio of 1.5, under the limit of 2.
    bench::report("pasteboard.100mb", mb / best, "MB/s", mb / bestReference, best / bestReference, "<=2");
    // The peak is divided by the value's size, so 1.0 would mean one full copy in memory and
    // 157,286,400 bytes gives exactly 1.5.
    bench::report("pasteboard.100mb.memory", peak / 1e6, "MB", mb, peak / double(BigSize), "<=1.5");
}

static void smallValues(const std::string& dir)
{
    auto pb = Pasteboard::pasteboardWithName(*S("small"));
    pb->declareTypes_owner(*Array::of({ S("t") }), {});
    auto value = S("a small pasteboard value");
    auto type = S("t");
    // Runs op in batches of 100 until a second has passed, so that reading the clock adds little
    // to an operation's cost. The last batch overruns the second, hence the division by the time
    // really elapsed.
    auto measure = [](const std::function<void()>& op) {
        long n = 0;
        auto t0 = Clock::now();
        while (bench::secondsSince(t0) < 1.0) {
            for (int i = 0; i < 100; ++i)
                op();
            n += 100;
        }
        return double(n) / bench::secondsSince(t0);
    };
    double rate = measure([&] {
        pb->setString_forType(*value, *type);
        if (!pb->stringForType(*type))
            std::exit(1);
    });
    // Both names lie in one directory, so the rename stays within a file system and replaces the
    // old file in one step.
    std::string tmp = dir + "/small.tmp", path = dir + "/small";
    double reference = measure([&] {
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::string v = value->utf8();
        if (fd < 0 || ::write(fd, v.data(), v.size()) != ssize_t(v.size()))
            std::exit(1);
        ::close(fd);
        ::rename(tmp.c_str(), path.c_str());
        char buf[256];
        fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0 || ::read(fd, buf, sizeof buf) <= 0)
            std::exit(1);
        ::close(fd);
    });
    bench::report("pasteboard.small", rate, "ops/s", reference, rate / reference, "printed");
}

int main()
{
    // A private runtime directory beside the real one, never the real store.
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    // A relative or empty XDG_RUNTIME_DIR is passed over in favour of /tmp.
    std::string base = (xdg && *xdg == '/') ? xdg : "/tmp";
    std::string tmpl = base + "/ferrule-bench-XXXXXX";
    if (!::mkdtemp(tmpl.data()))
        return 1;
    std::string runtime = tmpl + "/run";
    ::setenv("FERRULE_RUNTIME_DIR", runtime.c_str(), 1);
    // Must follow the setenv above, and must come before the figures, which put their plain files
    // in the same directory.
    Pasteboard::pasteboardWithName(*S("bench")); // creates the store
    std::string store = runtime + "/pasteboards";

    if (bench::selected("pasteboard.100mb"))
        bigValue(store);
    if (bench::selected("pasteboard.small"))
        smallValues(store);

    // With an error_code the removal does not throw, so a failed cleanup leaves the results
    // standing.
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
    return 0;
}
