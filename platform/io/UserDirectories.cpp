/*
 * Works out per-user folder paths from environment variables, with fallbacks to the password
 * database and fixed system locations. The paths are computed anew on each call and may name
 * folders that do not exist; ensurePrivateDirectory alone creates one, and it also checks the
 * ownership and mode of a folder already there.
 */
#include "platform/io/UserDirectories.h"

#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace platform::UserDirectories {

constexpr uint64_t MinimumMemoryStore = uint64_t(1) << 30;

// Only an absolute path counts; a relative or empty value is treated as unset.
static std::string envPath(const char* name)
{
    const char* v = std::getenv(name);
    return (v && v[0] == '/') ? std::string(v) : std::string();
}

std::string home()
{
    if (auto h = envPath("HOME"); !h.empty())
        return h;
    struct passwd pw;
    struct passwd* result = nullptr;
    char buf[4096];
    // pw_dir points into buf, so the string must be copied out before this returns.
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return "/";
}

static std::string xdg(const char* var, const char* fallback)
{
    if (auto v = envPath(var); !v.empty())
        return v;
    std::string h = home();
    // A home of "/" is dropped so that the result is "/.config" and not "//.config".
    return (h == "/" ? std::string() : h) + "/" + fallback;
}

std::string configHome() { return xdg("XDG_CONFIG_HOME", ".config"); }
std::string cacheHome() { return xdg("XDG_CACHE_HOME", ".cache"); }
std::string dataHome() { return xdg("XDG_DATA_HOME", ".local/share"); }
std::string stateHome() { return xdg("XDG_STATE_HOME", ".local/state"); }

std::string runtimeDirectory()
{
    if (auto v = envPath("FERRULE_RUNTIME_DIR"); !v.empty())
        return v;
    // This folder is shared with other programs, hence the subfolder; FERRULE_RUNTIME_DIR above is
    // used as it stands.
    if (auto v = envPath("XDG_RUNTIME_DIR"); !v.empty())
        return v + "/ferrule";
    return runtimeDirectoryWithoutEnvironment();
}

std::string runtimeDirectoryWithoutEnvironment()
{
    std::string run = "/run/user/" + std::to_string(getuid());
    struct stat st;
    if (lstat(run.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid())
        return run + "/ferrule";
    // Without a session's directory: memory, like one, when the system has
    // room for large pasteboards there (a container's /dev/shm is often
    // 64 MiB); /tmp is often on disk, where every pasteboard's files cost
    // journal writes and outlive a reboot.
    struct statfs fs;
    // Compares the total size, not the free space. 16384 blocks of 4096 bytes are 64 MiB, below
    // the 1 GiB minimum, so /tmp is used.
    if (statfs("/dev/shm", &fs) == 0 && fs.f_type == TMPFS_MAGIC && uint64_t(fs.f_blocks) * uint64_t(fs.f_bsize) >= MinimumMemoryStore)
        return "/dev/shm/ferrule-" + std::to_string(getuid());
    return "/tmp/ferrule-" + std::to_string(getuid());
}

// Returns an empty string on success, else the reason. Only the last component is created, so its
// parent must exist.
std::string ensurePrivateDirectory(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return "cannot create " + path + ": " + std::strerror(errno);
    struct stat st;
    // lstat does not follow a symbolic link, so a link at path is refused even when it leads to a
    // directory.
    if (lstat(path.c_str(), &st) != 0)
        return "cannot inspect " + path + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode))
        return path + " is not a directory";
    if (st.st_uid != getuid())
        return path + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    // One group or other bit is enough to refuse: 0755 leaves 055 under the mask and is reported
    // as mode 755. The mode is not corrected here.
    if (st.st_mode & 0077)
        return path + " is accessible to other users (mode " + std::to_string((st.st_mode >> 6) & 7) + std::to_string((st.st_mode >> 3) & 7)
            + std::to_string(st.st_mode & 7) + "); it must be 0700";
    return {};
}

} // namespace platform::UserDirectories
