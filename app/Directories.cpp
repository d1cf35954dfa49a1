/*
 * Creates folders with their parents, and names the default services folder.
 */
#include "app/Directories.h"

#include "platform/io/UserDirectories.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace app {

std::string makeDirectories(const std::string& path)
{
    // Usually the folder is there already: one call says so.
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) {
        // EEXIST also comes back for a plain file, so the type is checked.
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return {};
    }
    for (size_t i = 1; i <= path.size(); ++i) {
        // Stops at each slash and at the end: "/a/b" makes "/a", then "/a/b". Starting at 1 skips
        // the root.
        if (i != path.size() && path[i] != '/')
            continue;
        std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return "cannot create " + part + ": " + std::strerror(errno);
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return path + " is not a folder";
    return {};
}

std::string defaultServicesDirectory()
{
    return platform::UserDirectories::dataHome() + "/ferrule/services";
}

} // namespace app
