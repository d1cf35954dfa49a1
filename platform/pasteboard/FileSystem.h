#pragma once
// The system calls the pasteboard store makes, each wrapped once: EINTR is
// retried here, failures come back as -errno (or throw, for the ones a
// caller never expects to fail), so errno is read in this file only.
// FIXME: platform/io/System.h landed alongside this file; move these onto it
// once it wraps renameat2, linkat, mkdirat, sendfile and getrandom.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>

namespace platform::pasteboard {

// A file descriptor owned by one object; closed when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    Fd(Fd&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset();

private:
    int m_fd = -1;
};

namespace fs {

// "what: strerror(err)" raised as NSPasteboardCommunicationException.
[[noreturn]] void fail(std::string_view what, int err);
std::string describe(int err);

// Each answers the fd / 0, or -errno.
int openAt(int dirFd, const std::string& name, int flags, mode_t mode = 0600);
// Opens a file of the store to read, never waiting on it: anything but a
// regular file (a FIFO, a socket, a link put there by hand) answers
// NotARegularFile, so the caller treats it as a damaged file.
constexpr int NotARegularFile = -EINVAL;
int openRegularFile(int dirFd, const std::string& name);
int makeDirectoryAt(int dirFd, const std::string& name, mode_t mode = 0700);
int unlinkAt(int dirFd, const std::string& name, bool directory = false);
int renameAt(int dirFd, const std::string& from, const std::string& to, bool noReplace);
int renameBetween(int fromDirFd, const std::string& from, int toDirFd, const std::string& to);
int statAt(int dirFd, const std::string& name, struct stat& st);
int statFd(int fd, struct stat& st);
// Gives an O_TMPFILE file a name in dirFd.
int linkTemporaryFile(int fd, int dirFd, const std::string& name);

// Whole-buffer I/O: 0 or -errno. readSome answers the count (0 at the end).
int writeAll(int fd, const void* bytes, size_t length);
long readSome(int fd, void* bytes, size_t length);
// Copies from `in` to `out` until the end of `in`: 0 or -errno (a failure of
// the output is reported as -(errno) with *outputFailed set).
int copyToEnd(int in, int out, bool* outputFailed = nullptr);
// Reads a whole small regular file (at most maxLength bytes): 0, -errno,
// -EFBIG or NotARegularFile.
int readFile(int dirFd, const std::string& name, std::string& out, size_t maxLength);

// Removes every entry of a flat directory, then the directory.
void removeFlatDirectory(int parentFd, const std::string& name);

// Random hex text for temporary names.
std::string randomHex(size_t bytes);
uint64_t randomNumber();
bool processIsAlive(int pid);

} // namespace fs
} // namespace platform::pasteboard
