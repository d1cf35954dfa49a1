#pragma once
// Starting a child: what posix_spawn does for Task, and, when asked, the
// child is killed when the thread that started it ends (PR_SET_PDEATHSIG),
// which posix_spawn cannot ask for: a child that must not outlive a host
// that dies without ending it.

#include <string>
#include <sys/types.h>

namespace platform::os {

struct SpawnRequest {
    const char* path = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    int streams[3] = { -1, -1, -1 }; // descriptors above 2 to become 0-2, -1 to inherit
    const char* directory = nullptr; // working directory, none to inherit
    bool endsWithParent = false;
};

// The child's pid, or -1 with errno set to why it could not start (the
// child's failed exec included). The child starts with every signal at its
// default disposition, none blocked, and no descriptor beyond 0-2.
pid_t spawnChild(const SpawnRequest& request);

} // namespace platform::os
