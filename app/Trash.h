#pragma once
// Moving files to the trash as the freedesktop.org trash specification says:
// the file goes to $XDG_DATA_HOME/Trash/files under a free name (cut short
// where "<name>.trashinfo" would be too long a file name), and
// info/<name>.trashinfo records where it came from, by its whole path, and
// when.

#include <string>

namespace app {

// Returns "" on success, else the reason.
std::string moveToTrash(const std::string& path);

} // namespace app
