#pragma once
// Starting a child that ends with its parent: like posix_spawn, and besides
// the child is killed when the thread that started it ends (PR_SET_PDEATHSIG),
// which posix_spawn cannot ask for. Task uses it for children that must not
// outlive a host that dies without ending them.

#include <string>
#include <sys/types.h>

namespace platform::os {

struct SpawnRequest {
    const char* path = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    int streams[3] = { -1, -1, -1 }; // descriptors above 2 to become 0-2, -1 to inherit
    const char* directory = nullptr; // working directory, none to inherit
};

// The child's pid, or -1 with errno set to why it could not start (the
// child's failed exec included). The child starts with every signal at its
// default disposition, none blocked, and no descriptor beyond 0-2.
pid_t spawnEndingWithParent(const SpawnRequest& request);

} // namespace platform::os
