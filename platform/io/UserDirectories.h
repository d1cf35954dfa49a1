#pragma once
// Where the system keeps its files for the current user (XDG). Every path
// resolves without environment variables too, to the same place a host with
// an ordinary desktop environment uses, because a Python service's child has
// only PYTHONPATH in its environment (and FERRULE_RUNTIME_DIR when the
// host's runtime folder is another one).

#include <string>

namespace platform::UserDirectories {

// $HOME when set and absolute, else the password database's entry.
std::string home();
// $XDG_CONFIG_HOME, else ~/.config (likewise for the others).
std::string configHome();
std::string cacheHome();
std::string dataHome();
std::string stateHome();

// The runtime directory of the system (pasteboards, sockets):
// $FERRULE_RUNTIME_DIR, else $XDG_RUNTIME_DIR/ferrule, else
// /run/user/<uid>/ferrule when /run/user/<uid> exists and is the user's,
// else /dev/shm/ferrule-<uid> when /dev/shm is a memory file system of at
// least 1 GiB, else /tmp/ferrule-<uid>. Every part but the first two needs
// no environment, so a child with an environment of its own finds the same
// folder. Not created here: see ensurePrivateDirectory.
std::string runtimeDirectory();
// Where a process whose environment names no runtime folder looks: the
// parts of runtimeDirectory after the first two. A child that is given an
// environment of its own needs FERRULE_RUNTIME_DIR when this differs.
std::string runtimeDirectoryWithoutEnvironment();

// Creates `path` (one level) with mode 0700 when missing, then refuses it
// unless it is a real directory (not a link) owned by the user and not
// accessible to group or others. Returns "" on success, else the reason.
std::string ensurePrivateDirectory(const std::string& path);

} // namespace platform::UserDirectories
