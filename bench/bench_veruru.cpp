// Veruru figures, each against a reference measured in the same run:
//   md5.64mib              MD5 over 64 MiB; reference: OpenSSL's MD5 (libcrypto)
//   xtea.encrypt.64mib     QOEncryptData over 64 MiB; reference: a plain
//   xtea.decrypt.64mib     one-block-at-a-time loop of the published XTEA
//   magic.encode.64mib     encodedMagicData of 64 MiB against the sum of its
//                          MD5 and its encryption timed apart
//   magic.encode.memory    peak resident memory of a fresh process encoding
//                          64 MiB, in multiples of the input
//   veruru.cli.1gib        `veruru encode` then `veruru decode` of a 1 GiB
//                          file: the bytes come back, peak memory in copies
#include "bench/BenchReport.h"

#include "veruru/MD5.h"
#include "veruru/MagicData.h"
#include "veruru/Security.h"
#include "veruru/XTEABlocks.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using platform::Data;
using platform::Ref;
using Clock = std::chrono::steady_clock;

// 67,108,864 bytes. mbps divides by this constant, so it fits only figures whose input is exactly
// this long.
static constexpr size_t Size = size_t(64) << 20;
static constexpr int Runs = 5;
// Holds 16 bytes and is passed with that length stated, or read as four 32-bit words by the plain
// loop.
static const char* Key = "\x01\x23\x45\x67\x89\xAB\xCD\xEF\xFE\xDC\xBA\x98\x76\x54\x32\x10";

// Fills the buffer from a xorshift generator with a fixed seed, so the same size gives the same
// bytes in any process. The buffer is handed to the Data and not freed here.
static Ref<Data> input(size_t size)
{
    auto* bytes = static_cast<uint8_t*>(std::malloc(size));
    // The seed must not be zero, since xorshift would then yield nothing but zeros.
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < size; i += 8) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        // The last copy is cut to what remains when size is not a multiple of 8.
        std::memcpy(bytes + i, &x, std::min<size_t>(8, size - i));
    }
    return Data::withMallocBuffer(bytes, size);
}

// The best of Runs timings of f, in seconds.
static double best(const std::function<void()>& f)
{
    double t = 1e30;
    for (int i = 0; i < Runs; ++i) {
        auto t0 = Clock::now();
        f();
        t = std::min(t, bench::secondsSince(t0));
    }
    return t;
}

// Decimal megabytes: 0.1 s for the 64 MiB input gives about 671 MB/s.
static double mbps(double seconds)
{
    return double(Size) / seconds / 1e6;
}

// The published algorithm, one block at a time, as a plain program would.
namespace plain {

// Big-endian load; put is its inverse. Going byte by byte makes the result independent of the
// machine's byte order and of alignment.
uint32_t be(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void put(uint8_t* p, uint32_t v) { p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v); }

// Each pass updates both halves. v0 takes its key word by the sum before delta is added and v1 by
// the sum after, so the three statements cannot be reordered. The arithmetic wraps modulo 2^32 by
// design.
void encipher(unsigned rounds, uint32_t v[2], const uint32_t key[4])
{
    uint32_t v0 = v[0], v1 = v[1], sum = 0, delta = 0x9E3779B9;
    for (unsigned i = 0; i < rounds; i++) {
        v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
        sum += delta;
        v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
    }
    v[0] = v0, v[1] = v1;
}

void decipher(unsigned rounds, uint32_t v[2], const uint32_t key[4])
{
    // Starts from the sum encipher ended with: for 32 rounds, 0x9E3779B9 times 32 wraps to
    // 0xC6EF3720. The loop then undoes the steps in reverse order and brings the sum back to zero.
    uint32_t v0 = v[0], v1 = v[1], delta = 0x9E3779B9, sum = delta * rounds;
    for (unsigned i = 0; i < rounds; i++) {
        v1 -= (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
        sum -= delta;
        v0 -= (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
    }
    v[0] = v0, v[1] = v1;
}

std::vector<uint8_t> encrypt(const Data& data, const uint8_t* keyBytes)
{
    const uint32_t k[4] = { be(keyBytes), be(keyBytes + 4), be(keyBytes + 8), be(keyBytes + 12) };
    // Room for a 4-byte length and the data, rounded up to whole 8-byte blocks: 10 bytes of data
    // need 14 and get 16. The vector starts zeroed, so the padding is fixed and the result can be
    // compared byte for byte.
    std::vector<uint8_t> frame((data.length() + 4 + 7) / 8 * 8);
    // The length is stored in 32 bits, so the data must be shorter than 4 GiB.
    put(frame.data(), uint32_t(data.length()));
    std::memcpy(frame.data() + 4, data.bytes(), data.length());
    // Blocks are enciphered independently, with no chaining from one to the next.
    for (size_t i = 0; i < frame.size(); i += 8) {
        uint32_t v[2] = { be(&frame[i]), be(&frame[i + 4]) };
        encipher(32, v, k);
        put(&frame[i], v[0]), put(&frame[i + 4], v[1]);
    }
    return frame;
}

std::vector<uint8_t> decrypt(const Data& data, const uint8_t* keyBytes)
{
    const uint32_t k[4] = { be(keyBytes), be(keyBytes + 4), be(keyBytes + 8), be(keyBytes + 12) };
    // Rounds down, so trailing bytes that do not fill a block are ignored.
    std::vector<uint8_t> frame(data.length() / 8 * 8);
    for (size_t i = 0; i < frame.size(); i += 8) {
        uint32_t v[2] = { be(data.bytes() + i), be(data.bytes() + i + 4) };
        decipher(32, v, k);
        put(&frame[i], v[0]), put(&frame[i + 4], v[1]);
    }
    // The first four decrypted bytes give the original length, which cuts off the padding. The
    // input must therefore be what encrypt makes under the same key.
    return std::vector<uint8_t>(frame.begin() + 4, frame.begin() + 4 + be(frame.data()));
}

} // namespace plain

static void md5Figure(const Data& data)
{
    uint8_t ours[16], theirs[16];
    unsigned length = 0;
    double t = 1e30, r = 1e30;
    for (int i = 0; i < Runs; ++i) { // alternate, so both see the same machine
        auto t0 = Clock::now();
        Veruru::md5(data.span(), ours);
        t = std::min(t, bench::secondsSince(t0));
        t0 = Clock::now();
        EVP_Digest(data.bytes(), data.length(), theirs, &length, EVP_md5(), nullptr);
        r = std::min(r, bench::secondsSince(t0));
    }
    // Both digests must agree before any speed is reported, for a fast but wrong result would mean
    // nothing.
    if (std::memcmp(ours, theirs, 16) != 0) {
        std::fprintf(stderr, "bench_veruru: MD5 digests differ\n");
        std::exit(1);
    }
    // Reference time over our time is the ratio of speeds, so higher is better: 0.10 s against
    // 0.09 s gives 0.9, just on target.
    bench::report("md5.64mib", mbps(t), "MB/s", mbps(r), r / t, ">=0.9");
}

static void xteaFigures(const Data& data)
{
    Ref<Data> key = Data::withBytes(Key, 16);
    const auto* k = reinterpret_cast<const uint8_t*>(Key);
    // Shared by the two figures: decryption reuses what the encryption figure made.
    Ref<Data> cipher;
    if (bench::selected("xtea.encrypt.64mib")) {
        std::vector<uint8_t> reference;
        double t = best([&] { cipher = Veruru::QOEncryptData(data, *key); });
        double r = best([&] { reference = plain::encrypt(data, k); });
        // QOEncryptData has to give the same bytes as the plain loop, length prefix and padding
        // included, or the two timings would not be of the same work.
        if (reference.size() != cipher->length() || std::memcmp(reference.data(), cipher->bytes(), reference.size()) != 0) {
            std::fprintf(stderr, "bench_veruru: encryptions differ\n");
            std::exit(1);
        }
        std::fprintf(stderr, "bench_veruru: XTEA kernel %s\n", Veruru::xteaKernelName(Veruru::bestXTEAKernel()));
        bench::report("xtea.encrypt.64mib", mbps(t), "MB/s", mbps(r), r / t, ">=3");
    }
    if (bench::selected("xtea.decrypt.64mib")) {
        // Reached without a ciphertext when decryption is selected alone; making it here keeps it
        // out of the timing.
        if (!cipher)
            cipher = Veruru::QOEncryptData(data, *key);
        Ref<Data> back;
        std::vector<uint8_t> reference;
        double t = best([&] { back = Veruru::QODecryptData(*cipher, *key); });
        double r = best([&] { reference = plain::decrypt(*cipher, k); });
        // Both decryptions are held against the original input, not just against each other.
        if (!back->isEqualToData(data) || reference.size() != data.length() || std::memcmp(reference.data(), data.bytes(), data.length()) != 0) {
            std::fprintf(stderr, "bench_veruru: decryptions differ\n");
            std::exit(1);
        }
        bench::report("xtea.decrypt.64mib", mbps(t), "MB/s", mbps(r), r / t, ">=3");
    }
}

static void magicFigure(const Data& data)
{
    Ref<Data> key = Data::withBytes(Key, 16);
    Ref<Data> encoded, cipher;
    uint8_t digest[16];
    // Times the whole encoding, then its two parts over the same data. What exceeds their sum is
    // the cost of putting them together.
    double t = best([&] { encoded = QOSecurity::encodedMagicData(data); });
    double m = best([&] { Veruru::md5(data.span(), digest); });
    double e = best([&] { cipher = Veruru::QOEncryptData(data, *key); });
    if (!QOSecurity::decodedMagicData(*encoded)->isEqualToData(data)) {
        std::fprintf(stderr, "bench_veruru: magic round trip failed\n");
        std::exit(1);
    }
    // Here the ratio is of times and lower is better: 120 ms against parts of 100 ms gives 1.2,
    // the limit.
    bench::report("magic.encode.64mib", t * 1e3, "ms", (m + e) * 1e3, t / (m + e), "<=1.2");
}

// VmHWM is the process's highest resident size, given in kB. stod skips the blanks before the
// number and stops at the unit; -1 means the line was not found.
static double peakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) * 1024;
    }
    return -1;
}

// In a fresh process (exec'd, so it starts with nothing of ours): make the
// input, encode it, print the peak resident memory over the input's size.
static int memoryChild()
{
    Ref<Data> data = input(Size);
    Ref<Data> encoded = QOSecurity::encodedMagicData(*data);
    // The peak includes the input itself, so a ratio of 1.0 is already spent before encoding
    // starts. This number is all the child prints, because memoryFigure parses the output.
    std::printf("%.6f\n", peakResidentBytes() / double(data->length()));
    // A wrong length becomes exit status 1, on which runCaptured ends the benchmark.
    return encoded->length() == data->length() + 24 ? 0 : 1;
}

// Runs a program to its end and returns its standard output. args[0] must be a path, as execv does
// not search PATH; a failed exec shows up as status 127 and ends the benchmark like other
// failures.
static std::string runCaptured(const std::vector<std::string>& args, double* peakBytes)
{
    int p[2];
    if (::pipe(p) != 0)
        std::exit(1);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(p[1], 1);
        ::close(p[0]);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(p[1]);
    std::string out;
    char buf[256];
    // Reads to end of file before waiting: a child blocked on a full pipe would never exit if the
    // parent waited first. The end arrives only because the parent has closed its own write end.
    for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;)
        out.append(buf, size_t(n));
    ::close(p[0]);
    int status;
    struct rusage usage;
    ::wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_veruru: %s failed\n", args[0].c_str());
        std::exit(1);
    }
    // wait4 reports this one child's usage, so peaks of earlier children do not mix in.
    if (peakBytes)
        *peakBytes = double(usage.ru_maxrss) * 1024;
    return out;
}

// Starts this same program again with the flag main tests first. The path is resolved in the
// forked child, which is still this executable.
static void memoryFigure(const char* self)
{
    double ratio = std::stod(runCaptured({ self, "--memory-child" }, nullptr));
    bench::report("magic.encode.memory", ratio, "x-input", "<=2.5");
}

// 1 GiB through the tool and back, compared by fingerprint.
static void cliFigure()
{
    const std::string tool = FERRULE_BINARY_DIR "/bin/veruru";
    char dirTemplate[] = "/tmp/veruru-bench-XXXXXX";
    if (!::mkdtemp(dirTemplate))
        std::exit(1);
    const std::string dir = dirTemplate, plainPath = dir + "/plain", magicPath = dir + "/magic", backPath = dir + "/back";
    constexpr size_t Big = size_t(1) << 30;
    {
        // The block around this closes the file and releases the chunk before the tool starts, so
        // the input is complete on disk.
        Ref<Data> chunk = input(size_t(64) << 20);
        std::ofstream f(plainPath, std::ios::binary);
        // Writes the same 64 MiB chunk 16 times, so making the file needs far less than 1 GiB of
        // memory.
        for (size_t at = 0; at < Big; at += chunk->length())
            f.write(reinterpret_cast<const char*>(chunk->bytes()), std::streamsize(chunk->length()));
    }
    double encodePeak = 0, decodePeak = 0;
    auto t0 = Clock::now();
    runCaptured({ tool, "encode", plainPath, magicPath }, &encodePeak);
    runCaptured({ tool, "decode", magicPath, backPath }, &decodePeak);
    const double seconds = bench::secondsSince(t0);
    const std::string a = runCaptured({ tool, "fingerprint", plainPath }, nullptr);
    const std::string b = runCaptured({ tool, "fingerprint", backPath }, nullptr);
    // The size is checked as well as the fingerprint, so the file that came back must be exactly 1
    // GiB.
    const bool same = a == b && std::filesystem::file_size(backPath) == Big;
    // Cleaned up before the verdict, since the exit below would leave over 2 GiB behind.
    std::filesystem::remove_all(dir);
    if (!same) {
        std::fprintf(stderr, "bench_veruru: 1 GiB round trip changed the bytes\n");
        std::exit(1);
    }
    std::fprintf(stderr, "bench_veruru: 1 GiB encode+decode through the tool in %.2f s, bytes identical\n", seconds);
    // The worse of the two peaks counts. The elapsed time is printed above but has no target.
    bench::report("veruru.cli.1gib", std::max(encodePeak, decodePeak) / double(Big), "copies-of-input", "<=3");
}

int main(int argc, char** argv)
{
    // Tested before anything else, so the memory child makes no input beyond its own and runs no
    // figures.
    if (argc > 1 && std::strcmp(argv[1], "--memory-child") == 0)
        return memoryChild();

    Ref<Data> data;
    // Makes the input at the first figure that needs it and shares it afterwards, so a run that
    // selects none of them skips the work.
    auto needInput = [&] {
        if (!data)
            data = input(Size);
        return data;
    };
    if (bench::selected("md5.64mib"))
        md5Figure(*needInput());
    if (bench::selected("xtea.encrypt.64mib") || bench::selected("xtea.decrypt.64mib"))
        xteaFigures(*needInput());
    if (bench::selected("magic.encode.64mib"))
        magicFigure(*needInput());
    // Drops the shared input before the figures below fork, so their children do not begin with 64
    // MiB of it resident.
    data = nullptr;
    if (bench::selected("magic.encode.memory"))
        memoryFigure("/proc/self/exe");
    if (bench::selected("veruru.cli.1gib"))
        cliFigure();
    return 0;
}
