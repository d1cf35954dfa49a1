/*
 * Wraps the Linux file calls the pasteboard needs, mostly relative to an open directory
 * descriptor. Calls made through retry() are repeated when interrupted and give -errno on failure,
 * so callers check for a negative result and need not read errno. The larger helpers build on
 * these: readFile opens with openRegularFile, hands the descriptor to an Fd and loops over
 * readSome. fail() is where an error code becomes an exception.
 */
#include "platform/pasteboard/FileSystem.h"

#include "platform/core/Exception.h"
#include "platform/core/RetryOnInterrupt.h"
#include "platform/pasteboard/PasteboardTypes.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/sendfile.h>
#include <unistd.h>
#include <vector>

namespace platform::pasteboard {

Fd& Fd::operator=(Fd&& other) noexcept
{
    // Without this test a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        reset();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

void Fd::reset()
{
    if (m_fd >= 0)
        ::close(m_fd); // never retried: the fd is gone either way on Linux
    m_fd = -1;
}

namespace fs {

// The call's result, or -errno when it failed.
template<typename F>
static auto retry(F f)
{
    auto r = retryOnInterrupt(f);
    return r < 0 ? decltype(r)(-errno) : r;
}

// Takes either sign, so both errno and the -errno results of this namespace can be passed.
std::string describe(int err) { return std::strerror(err < 0 ? -err : err); }

void fail(std::string_view what, int err)
{
    Exception::raise(NSPasteboardCommunicationException, std::string(what) + ": " + describe(err));
}

int openAt(int dirFd, const std::string& name, int flags, mode_t mode)
{
    return retry([&] { return ::openat(dirFd, name.c_str(), flags | O_CLOEXEC, mode); });
}

int openRegularFile(int dirFd, const std::string& name)
{
    // O_NONBLOCK: opening a FIFO to read would otherwise wait for a writer.
    // Regular files ignore the flag, so the descriptor reads as usual.
    int fd = openAt(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd == -ELOOP || fd == -ENXIO) // a symbolic link, a socket
        return NotARegularFile;
    if (fd < 0)
        return fd;
    struct stat st;
    // Asks the descriptor, not the name, so the answer is about the file actually opened even if
    // the name has been replaced since.
    if (int r = statFd(fd, st); r != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return r != 0 ? r : NotARegularFile;
    }
    return fd;
}

int makeDirectoryAt(int dirFd, const std::string& name, mode_t mode)
{
    return retry([&] { return ::mkdirat(dirFd, name.c_str(), mode); });
}

int unlinkAt(int dirFd, const std::string& name, bool directory)
{
    return retry([&] { return ::unlinkat(dirFd, name.c_str(), directory ? AT_REMOVEDIR : 0); });
}

int renameAt(int dirFd, const std::string& from, const std::string& to, bool noReplace)
{
    // With noReplace an existing target is left alone and the result is -EEXIST; otherwise the
    // target is replaced in one step.
    return retry([&] { return ::renameat2(dirFd, from.c_str(), dirFd, to.c_str(), noReplace ? RENAME_NOREPLACE : 0); });
}

int renameBetween(int fromDirFd, const std::string& from, int toDirFd, const std::string& to)
{
    return retry([&] { return ::renameat(fromDirFd, from.c_str(), toDirFd, to.c_str()); });
}

int statAt(int dirFd, const std::string& name, struct stat& st)
{
    return retry([&] { return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW); });
}

int statFd(int fd, struct stat& st)
{
    return retry([&] { return ::fstat(fd, &st); });
}

int linkTemporaryFile(int fd, int dirFd, const std::string& name)
{
    // The /proc form needs no privilege; AT_EMPTY_PATH needs CAP_DAC_READ_SEARCH.
    std::string proc = "/proc/self/fd/" + std::to_string(fd);
    // The /proc entry is itself a symbolic link, so AT_SYMLINK_FOLLOW is needed to reach the open
    // file behind it.
    int r = retry([&] { return ::linkat(AT_FDCWD, proc.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW); });
    if (r == -ENOENT)
        r = retry([&] { return ::linkat(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH); });
    return r;
}

int writeAll(int fd, const void* bytes, size_t length)
{
    auto p = static_cast<const char*>(bytes);
    // write() may take fewer bytes than asked, so the loop moves on by what was accepted. A length
    // of 0 returns 0 without a call.
    while (length > 0) {
        long n = retry([&] { return ::write(fd, p, std::min<size_t>(length, size_t(1) << 30)); });
        if (n < 0)
            return int(n);
        p += n;
        length -= size_t(n);
    }
    return 0;
}

long readSome(int fd, void* bytes, size_t length)
{
    return retry([&] { return ::read(fd, bytes, length); });
}

int copyToEnd(int in, int out, bool* outputFailed)
{
    if (outputFailed)
        *outputFailed = false;
    struct stat st;
    if (statFd(in, st) == 0 && S_ISREG(st.st_mode)) {
        // The kernel copies without bringing the bytes through our memory.
        for (;;) {
            // The null offset makes sendfile advance the input's own position, so if copying by
            // hand takes over, it continues from there.
            long n = retry([&] { return ::sendfile(out, in, nullptr, size_t(1) << 30); });
            if (n == 0)
                return 0;
            if (n < 0) {
                if (n == -EINVAL || n == -ENOSYS)
                    break; // not supported between these two: copy by hand
                if (outputFailed)
                    *outputFailed = true;
                return int(n);
            }
        }
    }
    std::vector<char> buffer(size_t(1) << 20);
    for (;;) {
        long n = readSome(in, buffer.data(), buffer.size());
        if (n == 0)
            return 0;
        if (n < 0)
            return int(n);
        if (int w = writeAll(out, buffer.data(), size_t(n)); w < 0) {
            if (outputFailed)
                *outputFailed = true;
            return w;
        }
    }
}

int readFile(int dirFd, const std::string& name, std::string& out, size_t maxLength)
{
    int fd = openRegularFile(dirFd, name);
    if (fd < 0)
        return fd;
    // Closes the descriptor on every return below.
    Fd owned(fd);
    out.clear();
    char buffer[8192];
    for (;;) {
        long n = readSome(fd, buffer, sizeof buffer);
        if (n < 0)
            return int(n);
        if (n == 0)
            return 0;
        // Checked before appending, so `out` never exceeds maxLength. With a limit of 10000, reads
        // of 8192 and then 2000 bytes give -EFBIG and leave the first 8192 in `out`; a file of
        // exactly 10000 is accepted.
        if (out.size() + size_t(n) > maxLength)
            return -EFBIG;
        out.append(buffer, size_t(n));
    }
}

void removeFlatDirectory(int parentFd, const std::string& name)
{
    int fd = openAt(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd >= 0) {
        // On success the DIR owns fd and closedir closes it; only on failure must it be closed
        // here.
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
        } else {
            // Names are collected first because removing entries during readdir may change what it
            // returns. A subfolder is not removed by the plain unlink, so the final removal fails
            // as well and the folder stays.
            std::vector<std::string> names;
            while (dirent* e = ::readdir(dir)) {
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    names.emplace_back(e->d_name);
            }
            for (auto& n : names)
                unlinkAt(::dirfd(dir), n);
            ::closedir(dir);
        }
    }
    unlinkAt(parentFd, name, true);
}

std::string randomHex(size_t bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Each random number supplies eight bytes, the last perhaps fewer: 10 bytes take two numbers
    // and give 20 digits.
    for (size_t i = 0; i < bytes; i += 8) {
        uint64_t v = randomNumber();
        for (size_t j = 0; j < 8 && i + j < bytes; ++j, v >>= 8) {
            out += digits[(v >> 4) & 15];
            out += digits[v & 15];
        }
    }
    return out;
}

uint64_t randomNumber()
{
    uint64_t v = 0;
    if (retry([&] { return ::getrandom(&v, sizeof v, GRND_NONBLOCK); }) != long(sizeof v)) {
        // Early boot without entropy: uniqueness is all we need here.
        static uint64_t counter = 0;
        // The counter separates calls within the same second, and the odd multiplier gives
        // different counts different products.
        v = (uint64_t(::getpid()) << 32) ^ uint64_t(::time(nullptr)) ^ (++counter * 0x9e3779b97f4a7c15ull);
    }
    return v;
}

bool processIsAlive(int pid)
{
    // Signal 0 delivers nothing and only checks the target. EPERM means the process exists but may
    // not be signalled by us, so it counts as alive; only ESRCH means gone.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

} // namespace fs
} // namespace platform::pasteboard
