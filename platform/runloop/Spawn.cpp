#include "platform/runloop/Spawn.h"

#include <cerrno>
#include <cstdint>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::os {

namespace {

struct ChildStart {
    const SpawnRequest* request;
    pid_t parent;
    int error; // written by the child before it ends; read once it has
};

// Ends the child with errno as the reason its parent reads.
[[noreturn]] __attribute__((no_sanitize("address", "undefined"))) void failChild(ChildStart* start)
{
    start->error = errno;
    syscall(SYS_exit, 127);
    __builtin_unreachable();
}

// Runs in the child, on its own stack, in the parent's memory until exec:
// the kernel's calls only, nothing that allocates or takes a lock, and no
// sanitizer's bookkeeping (its state is the suspended parent's).
__attribute__((no_sanitize("address", "undefined"))) int startChild(void* argument)
{
    auto* start = static_cast<ChildStart*>(argument);
    const SpawnRequest& r = *start->request;
    struct {
        void (*handler)(int);
        unsigned long flags;
        void (*restorer)();
        uint64_t mask;
    } standard { SIG_DFL, 0, nullptr, 0 };
    for (int signal = 1; signal < NSIG; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP)
            syscall(SYS_rt_sigaction, signal, &standard, nullptr, sizeof standard.mask);
    for (int stream = 0; stream < 3; ++stream)
        if (r.streams[stream] >= 0 && syscall(SYS_dup3, r.streams[stream], stream, 0) < 0)
            failChild(start);
    if (r.directory && syscall(SYS_chdir, r.directory) < 0)
        failChild(start);
    if (syscall(SYS_close_range, 3u, ~0u, 0u) < 0) {
        // Kernels before 5.9: every descriptor the limit allows.
        struct rlimit limit {};
        long last = syscall(SYS_getrlimit, RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? long(limit.rlim_cur) : 65536;
        for (long fd = 3; fd < last; ++fd)
            syscall(SYS_close, fd);
    }
    if (r.endsWithParent) {
        if (syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) < 0)
            failChild(start);
        // The parent may have ended before the request took hold.
        if (syscall(SYS_getppid) != start->parent) {
            errno = ESRCH;
            failChild(start);
        }
    }
    uint64_t none = 0;
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof none);
    syscall(SYS_execve, r.path, r.argv, r.envp);
    failChild(start);
}

} // namespace

pid_t spawnChild(const SpawnRequest& request)
{
    constexpr size_t StackSize = 256 * 1024;
    void* stack = mmap(nullptr, StackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED)
        return -1;
    // No handler of ours may run in the child while it shares our memory.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    ChildStart start { &request, getpid(), 0 };
    // CLONE_VFORK: we go on once the child has called exec or ended.
    pid_t pid = clone(startChild, static_cast<char*>(stack) + StackSize, CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
    int cloneError = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    munmap(stack, StackSize);
    if (pid < 0) {
        errno = cloneError;
        return -1;
    }
    if (start.error) {
        // The child has ended (exit 127); it is reaped here, as it never ran.
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        errno = start.error;
        return -1;
    }
    return pid;
}

} // namespace platform::os
