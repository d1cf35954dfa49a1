#pragma once
// Thin wrappers over the system calls of the run loop and of child
// processes. Each returns the call's value or its errno, so errno is read in
// one place; EINTR is retried here except for the waits (poll), whose caller
// must recompute its timeout.

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <optional>
#include <poll.h>
#include <span>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>

namespace platform::os {

// The value of a call, or the errno it failed with.
template<typename T>
class Result {
public:
    Result(T value)
        : m_value(std::move(value))
    {
    }
    static Result failure(int code) { return Result(code, 0); }
    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const { return *m_value; }
    int error() const { return m_error; }
    // "strerror" text of the error.
    std::string errorText() const;

private:
    Result(int code, int)
        : m_error(code)
    {
    }
    std::optional<T> m_value;
    int m_error = 0;
};

struct Done { };
using Status = Result<Done>;

std::string errorText(int code);

template<typename T>
std::string Result<T>::errorText() const
{
    return os::errorText(m_error);
}

// ppoll with a timeout in seconds (negative: wait without limit). EINTR is
// returned, not retried.
Result<int> poll(std::span<pollfd> fds, double timeoutSeconds);

// An eventfd for waking a loop: non-blocking, close-on-exec.
Result<int> eventfd();
// Adds one to an eventfd counter; a full counter already wakes the reader.
void signalEventfd(int fd);
// Resets an eventfd counter.
void drainEventfd(int fd);

void close(int fd);
// fcntl(F_DUPFD_CLOEXEC) to a number not below `lowest`.
Result<int> dupCloexec(int fd, int lowest);

// pidfd_open(2) through syscall(2); ENOSYS on kernels before 5.3.
Result<int> pidfdOpen(pid_t pid);
// pidfd_send_signal(2); ENOSYS on kernels before 5.1.
Status pidfdSendSignal(int pidfd, int signal);
Status kill(pid_t pid, int signal);

// waitid for an exited child, not blocking: an empty optional while it runs.
// Uses P_PIDFD, falling back to P_PID on kernels without it.
Result<std::optional<siginfo_t>> reapExited(int pidfd, pid_t pid);
// Blocking waitpid, for a child that was just sent SIGKILL.
void reapBlocking(pid_t pid);

// Success when path names a directory we may enter.
Status checkDirectory(const std::string& path);

// Monotonic clock in seconds.
double monotonicNow();

} // namespace platform::os
