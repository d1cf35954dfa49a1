/*
 * Wraps Linux file, directory and lock calls, turning errno at the point of failure into a
 * SysError that carries the code and a text. Simple calls pass their result through check; calls
 * that yield data, or that loop, build the error themselves with lastError or makeError. No state
 * is kept between calls. Descriptors are plain ints that the caller must close, except that
 * listDirectoryFd takes over the one it is given. Those made by open, openat and dup are
 * close-on-exec, so a program started later does not inherit them.
 */
#include "platform/io/System.h"

#include "platform/core/RetryOnInterrupt.h"

#include <cerrno>
#include <thread>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform::sys {

// An empty path drops the space and the name, so a read on a bad descriptor gives "read: Bad file
// descriptor". The code is kept beside the text so that callers can branch on it.
SysError makeError(int code, std::string_view op, std::string_view path)
{
    std::string text(op);
    if (!path.empty()) {
        text += ' ';
        text += path;
    }
    text += ": ";
    text += std::strerror(code);
    return SysError { code, std::move(text) };
}

// Must run straight after the failing call: a library call in between, even a close, may overwrite
// errno.
SysError lastError(std::string_view op, std::string_view path)
{
    return makeError(errno, op, path);
}

// For calls that return 0 on success. errno is looked at only for a nonzero r, since a successful
// call need not reset it.
static Status check(int r, std::string_view op, std::string_view path)
{
    if (r != 0)
        return lastError(op, path);
    return success();
}

ErrorOr<int> open(const std::string& path, int flags, mode_t mode)
{
    int fd = retryOnInterrupt([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); });
    if (fd < 0)
        return lastError("open", path);
    return fd;
}

// A relative name is looked up from the directory dirfd refers to, even if that directory was
// renamed since; an absolute name ignores dirfd.
ErrorOr<int> openat(int dirfd, const std::string& name, int flags, mode_t mode)
{
    int fd = retryOnInterrupt([&] { return ::openat(dirfd, name.c_str(), flags | O_CLOEXEC, mode); });
    if (fd < 0)
        return lastError("open", name);
    return fd;
}

void close(int fd)
{
    // Not retried: on Linux the descriptor is gone even when close reports EINTR.
    if (fd >= 0)
        ::close(fd);
}

// Makes one successful read at most: the count may be less than length, and 0 for a nonzero length
// means end of file, so a caller that wants a full buffer must loop.
ErrorOr<size_t> read(int fd, void* buffer, size_t length)
{
    ssize_t n = retryOnInterrupt([&] { return ::read(fd, buffer, length); });
    if (n < 0)
        return lastError("read", {});
    return size_t(n);
}

Status writeAll(int fd, const void* bytes, size_t length)
{
    auto* p = static_cast<const char*>(bytes);
    while (length > 0) {
        // With 10 bytes asked and 4 taken, p moves on by 4 and the next turn offers the other 6.
        // On an error the bytes already taken stay written, and their count is not reported.
        ssize_t n = retryOnInterrupt([&] { return ::write(fd, p, length); });
        if (n < 0)
            return lastError("write", {});
        p += n;
        length -= size_t(n);
    }
    return success();
}

Status writeAllNoSigpipe(int fd, const void* bytes, size_t length)
{
    // Block SIGPIPE on this thread for the write, then take away a SIGPIPE the
    // write raised, unless one was pending already.
    sigset_t pipeSet, oldSet, pending;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    // Asked before the write, because afterwards a SIGPIPE that was already waiting could not be
    // told from one the write raised.
    sigpending(&pending);
    bool wasPending = sigismember(&pending, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &oldSet);
    Status status = writeAll(fd, bytes, length);
    if (!status.ok() && status.error().code == EPIPE && !wasPending) {
        struct timespec zero = { 0, 0 };
        // The zero timeout makes this a poll, repeated only when another signal interrupts it. It
        // must come before the old mask is restored, or the SIGPIPE would be delivered at that
        // moment. status already holds its own code, so the errno changed here does not affect it.
        while (sigtimedwait(&pipeSet, nullptr, &zero) == -1 && errno == EINTR) { }
    }
    pthread_sigmask(SIG_SETMASK, &oldSet, nullptr);
    return status;
}

Status fsync(int fd)
{
    return check(retryOnInterrupt([&] { return ::fsync(fd); }), "fsync", {});
}

ErrorOr<off_t> lseek(int fd, off_t offset, int whence)
{
    off_t r = ::lseek(fd, offset, whence);
    if (r < 0)
        return lastError("seek", {});
    return r;
}

Status ftruncate(int fd, off_t length)
{
    return check(retryOnInterrupt([&] { return ::ftruncate(fd, length); }), "truncate", {});
}

ErrorOr<struct stat> stat(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return lastError("stat", path);
    return st;
}

ErrorOr<struct stat> lstat(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return lastError("lstat", path);
    return st;
}

ErrorOr<struct stat> fstat(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return lastError("fstat", {});
    return st;
}

ErrorOr<struct stat> fstatat(int dirfd, const std::string& name, int flags)
{
    struct stat st;
    if (::fstatat(dirfd, name.c_str(), &st, flags) != 0)
        return lastError("stat", name);
    return st;
}

bool access(const std::string& path, int mode)
{
    return !path.empty() && ::access(path.c_str(), mode) == 0;
}

Status mkdir(const std::string& path, mode_t mode)
{
    return check(::mkdir(path.c_str(), mode), "mkdir", path);
}

Status unlink(const std::string& path)
{
    return check(::unlink(path.c_str()), "unlink", path);
}

// AT_REMOVEDIR in flags removes an empty directory instead of a file, which is why the error text
// says "remove".
Status unlinkat(int dirfd, const std::string& name, int flags)
{
    return check(::unlinkat(dirfd, name.c_str(), flags), "remove", name);
}

Status rmdir(const std::string& path)
{
    return check(::rmdir(path.c_str()), "rmdir", path);
}

Status rename(const std::string& from, const std::string& to)
{
    return check(::rename(from.c_str(), to.c_str()), "rename", from + " to " + to);
}

Status renameNoReplace(const std::string& from, const std::string& to)
{
    return check(::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE), "rename", from + " to " + to);
}

Status symlink(const std::string& target, const std::string& path)
{
    return check(::symlink(target.c_str(), path.c_str()), "symlink", path);
}

ErrorOr<std::string> readlink(const std::string& path)
{
    std::string buf(256, '\0');
    for (;;) {
        // readlink cuts a long target short without an error, so a completely filled buffer may
        // mean there is more. A 300-byte target fills the first 256 bytes, the buffer doubles to
        // 512, and the second call returns 300, which is known to be whole.
        ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0)
            return lastError("readlink", path);
        if (size_t(n) < buf.size()) {
            buf.resize(size_t(n));
            return buf;
        }
        // Stops the doubling at 1 MiB, so the loop ends even if the buffer keeps coming back full.
        if (buf.size() >= 1 << 20)
            return makeError(ENAMETOOLONG, "readlink", path);
        buf.resize(buf.size() * 2);
    }
}

ErrorOr<std::string> realpath(const std::string& path)
{
    // The kernel names what an O_PATH descriptor refers to in three calls,
    // where resolving by hand asks about every component of the path. The
    // walk remains for a system without /proc.
    int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return lastError("realpath", path);
    auto named = readlink("/proc/self/fd/" + std::to_string(fd));
    ::close(fd);
    // The kernel adds " (deleted)" to the name of an unlinked file, which is then no usable path.
    // A file really named that way also takes the walk below, which resolves it properly.
    if (named && !named->empty() && named->front() == '/' && !named->ends_with(" (deleted)"))
        return named.value();
    char* r = ::realpath(path.c_str(), nullptr);
    if (!r)
        return lastError("realpath", path);
    std::string result(r);
    std::free(r);
    return result;
}

Status chmod(const std::string& path, mode_t mode)
{
    return check(::chmod(path.c_str(), mode), "chmod", path);
}

Status fchmod(int fd, mode_t mode)
{
    return check(::fchmod(fd, mode), "chmod", {});
}

Status chown(const std::string& path, uid_t uid, gid_t gid)
{
    return check(::chown(path.c_str(), uid, gid), "chown", path);
}

Status lchown(const std::string& path, uid_t uid, gid_t gid)
{
    return check(::lchown(path.c_str(), uid, gid), "chown", path);
}

static struct timespec toTimespec(double seconds)
{
    // floor rather than truncation keeps tv_nsec from going negative before 1970: -0.25 gives
    // tv_sec -1 and tv_nsec 750000000.
    double whole = std::floor(seconds);
    struct timespec ts;
    ts.tv_sec = time_t(whole);
    ts.tv_nsec = long((seconds - whole) * 1e9);
    // Rounding can bring the fraction up to a full second, as for a tiny negative time, and
    // utimensat rejects a tv_nsec of 1000000000.
    if (ts.tv_nsec >= 1000000000L)
        ts.tv_nsec = 999999999L;
    return ts;
}

Status setTimes(const std::string& path, double accessed, double modified, bool follow)
{
    struct timespec times[2] = { toTimespec(accessed), toTimespec(modified) };
    return check(::utimensat(AT_FDCWD, path.c_str(), times, follow ? 0 : AT_SYMLINK_NOFOLLOW), "set times of", path);
}

Status flock(int fd, int operation)
{
    return check(retryOnInterrupt([&] { return ::flock(fd, operation); }), "lock", {});
}

Status flockWithin(int fd, int operation, std::chrono::milliseconds timeout)
{
    // flock has no timed wait: poll with a pause that grows from a few
    // microseconds, far below how long a holder keeps the lock at first.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The pauses run 20, 40, 80 and so on to 1280 microseconds, then stay at 2000.
    auto pause = std::chrono::microseconds(20);
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0)
            return success();
        if (errno != EWOULDBLOCK && errno != EINTR)
            return lastError("lock", {});
        // Tested after an attempt, so a zero timeout still tries the lock once.
        if (std::chrono::steady_clock::now() >= deadline) {
            // The last attempt may have ended in EINTR; setting the code gives callers one value
            // to test for a timeout.
            errno = EWOULDBLOCK;
            return lastError("lock", {});
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(2000));
    }
}

ErrorOr<int> dup(int fd)
{
    int r = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (r < 0)
        return lastError("dup", {});
    return r;
}

Status chdir(const std::string& path)
{
    return check(::chdir(path.c_str()), "chdir", path);
}

ErrorOr<std::string> getcwd()
{
    char* dir = ::getcwd(nullptr, 0);
    if (!dir)
        return lastError("getcwd", {});
    std::string result(dir);
    std::free(dir);
    return result;
}

ErrorOr<std::vector<std::string>> listDirectoryFd(int fd, const std::string& pathForErrors)
{
    // On success the stream owns fd and closedir closes it. On failure fd is still open and is
    // closed here, after the error has been captured.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        SysError e = lastError("opendir", pathForErrors);
        sys::close(fd);
        return e;
    }
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on an error; only an errno cleared beforehand
        // tells the two apart.
        errno = 0;
        struct dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) {
                SysError e = lastError("readdir", pathForErrors);
                ::closedir(dir);
                return e;
            }
            break;
        }
        std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

ErrorOr<std::vector<std::string>> listDirectory(const std::string& path)
{
    auto fd = sys::open(path, O_RDONLY | O_DIRECTORY);
    if (!fd)
        return fd.error();
    return listDirectoryFd(fd.value(), path);
}

} // namespace platform::sys
