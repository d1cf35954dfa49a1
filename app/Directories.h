#pragma once
// Where the host keeps its things, and making folders exist.

#include <string>

namespace app {

// Creates `path` and its missing parents (mode 0700 for new ones). "" on
// success, else the reason.
std::string makeDirectories(const std::string& path);

// The services folder: `--services DIR`, else $XDG_DATA_HOME/ferrule/services.
std::string defaultServicesDirectory();

} // namespace app
