/*
 * Turns system calls into values or errno codes for the run loop and for the handling of child
 * processes. One group serves waiting (poll, the eventfd calls and the clock), another signals and
 * reaps children by pidfd or pid, and the rest are small descriptor and directory helpers. The one
 * thing remembered between calls is whether waitid accepts a pidfd.
 */
#include "platform/runloop/System.h"

#include "platform/core/RetryOnInterrupt.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef P_PIDFD
// Linux's id type for pidfds, for C library headers that do not define it as a macro.
#    define P_PIDFD 3
#endif

namespace platform::os {

std::string errorText(int code)
{
    return std::strerror(code);
}

Result<int> poll(std::span<pollfd> fds, double timeoutSeconds)
{
    timespec ts {};
    timespec* tsp = nullptr;
    // Negative, infinite and NaN timeouts fail this test and leave the pointer null, which ppoll
    // takes as no limit.
    if (timeoutSeconds >= 0 && std::isfinite(timeoutSeconds)) {
        double whole = std::floor(timeoutSeconds);
        // Beyond a year we may as well wait without limit.
        if (whole < 365.0 * 24 * 3600) {
            // 2.25 seconds become 2 seconds and 250000000 nanoseconds. ppoll rejects a nanosecond
            // part of a full second with EINVAL, hence the cap below.
            ts.tv_sec = time_t(whole);
            ts.tv_nsec = long((timeoutSeconds - whole) * 1e9);
            if (ts.tv_nsec > 999999999)
                ts.tv_nsec = 999999999;
            tsp = &ts;
        }
    }
    int r = ::ppoll(fds.data(), nfds_t(fds.size()), tsp, nullptr);
    if (r < 0)
        return Result<int>::failure(errno);
    return r;
}

Result<int> eventfd()
{
    // Non-blocking, so draining a counter that is already zero returns at once instead of hanging
    // the loop.
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        return Result<int>::failure(errno);
    return fd;
}

void signalEventfd(int fd)
{
    uint64_t one = 1;
    // EAGAIN means the counter is full, which wakes the reader just as well.
    (void)retryOnInterrupt([&] { return ::write(fd, &one, sizeof one); });
}

void drainEventfd(int fd)
{
    // One read takes the whole count and resets it to zero, so several wake-ups before it end a
    // single wait.
    uint64_t value;
    (void)retryOnInterrupt([&] { return ::read(fd, &value, sizeof value); });
}

void close(int fd)
{
    // Linux releases the descriptor even when close reports EINTR: never retry.
    if (fd >= 0)
        ::close(fd);
}

Result<int> dupCloexec(int fd, int lowest)
{
    int r = ::fcntl(fd, F_DUPFD_CLOEXEC, lowest);
    if (r < 0)
        return Result<int>::failure(errno);
    return r;
}

Result<int> pidfdOpen(pid_t pid)
{
    long r = ::syscall(SYS_pidfd_open, pid, 0);
    if (r < 0)
        return Result<int>::failure(errno);
    return int(r); // pidfds are always close-on-exec
}

Status pidfdSendSignal(int pidfd, int signal)
{
    long r = ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
    if (r < 0)
        return Status::failure(errno);
    return Done {};
}

Status kill(pid_t pid, int signal)
{
    if (::kill(pid, signal) < 0)
        return Status::failure(errno);
    return Done {};
}

Result<std::optional<siginfo_t>> reapExited(int pidfd, pid_t pid)
{
    static bool havePidfdWait = true;
    siginfo_t info;
    // With WNOHANG, waitid also succeeds when no child has ended; a zero si_pid is then the only
    // sign of that, so the structure must start zeroed.
    std::memset(&info, 0, sizeof info);
    int r = -1;
    if (havePidfdWait && pidfd >= 0) {
        r = retryOnInterrupt([&] { return ::waitid(idtype_t(P_PIDFD), id_t(pidfd), &info, WEXITED | WNOHANG); });
        if (r < 0 && errno == EINVAL)
            havePidfdWait = false; // Linux before 5.4
    }
    // Also reached straight after the EINVAL above, so the call that discovers the missing support
    // still gets its answer.
    if (!havePidfdWait || pidfd < 0)
        r = retryOnInterrupt([&] { return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG); });
    if (r < 0)
        return Result<std::optional<siginfo_t>>::failure(errno);
    if (info.si_pid == 0)
        return std::optional<siginfo_t> {};
    return std::optional<siginfo_t> { info };
}

void reapBlocking(pid_t pid)
{
    int status;
    (void)retryOnInterrupt([&] { return ::waitpid(pid, &status, 0); });
}

Status checkDirectory(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) < 0)
        return Status::failure(errno);
    if (!S_ISDIR(st.st_mode))
        return Status::failure(ENOTDIR);
    // On a directory, X_OK asks for the right to enter it, which stat does not tell.
    if (::access(path.c_str(), X_OK) < 0)
        return Status::failure(errno);
    return Done {};
}

double monotonicNow()
{
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

} // namespace platform::os
