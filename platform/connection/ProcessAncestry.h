#pragma once
// The chain of a process's parents, read from /proc/<pid>/stat.

#include <cstddef>
#include <sys/types.h>
#include <vector>

namespace platform::ipc::ProcessAncestry {

// The parent of pid, or 0 when it cannot be read (the process is gone).
pid_t parentOf(pid_t pid);

// The caller's parent, its parent and so on up to and including pid 1, at
// most maxDepth entries. The caller itself is not part of it: a host never
// calls itself through a socket (it would wait for its own answer).
std::vector<pid_t> ancestorsOfCurrentProcess(size_t maxDepth = 64);

} // namespace platform::ipc::ProcessAncestry
