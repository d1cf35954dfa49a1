#include "platform/io/UserDirectories.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace platform::UserDirectories {

constexpr uint64_t MinimumMemoryStore = uint64_t(1) << 30;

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
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return "/";
}

static std::string xdg(const char* var, const char* fallback)
{
    if (auto v = envPath(var); !v.empty())
        return v;
    std::string h = home();
    return (h == "/" ? std::string() : h) + "/" + fallback;
}

std::string configHome() { return xdg("XDG_CONFIG_HOME", ".config"); }
std::string cacheHome() { return xdg("XDG_CACHE_HOME", ".cache"); }
std::string dataHome() { return xdg("XDG_DATA_HOME", ".local/share"); }
std::string stateHome() { return xdg("XDG_STATE_HOME", ".local/state"); }

// The runtime variables the parent process was started with, when it is
// the same user's: a process started with an environment of its own (a
// Python service's, which has PYTHONPATH alone) still works in its
// session's runtime folder. Read from /proc, bounded.
static void parentRuntimeVariables(std::string& ferrule, std::string& xdg)
{
    pid_t parent = getppid();
    if (parent <= 1)
        return;
    std::string path = "/proc/" + std::to_string(parent) + "/environ";
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    std::string env;
    if (fstat(fd, &st) == 0 && st.st_uid == getuid()) {
        char buf[8192];
        ssize_t n;
        while (env.size() < (size_t(1) << 20) && (n = read(fd, buf, sizeof buf)) > 0)
            env.append(buf, size_t(n));
    }
    close(fd);
    for (size_t pos = 0; pos < env.size();) {
        size_t end = std::min(env.find('\0', pos), env.size());
        std::string_view entry(env.data() + pos, end - pos);
        for (auto [key, out] : { std::pair<std::string_view, std::string*> { "FERRULE_RUNTIME_DIR=", &ferrule }, { "XDG_RUNTIME_DIR=", &xdg } })
            if (entry.starts_with(key) && entry.size() > key.size() && entry[key.size()] == '/')
                *out = std::string(entry.substr(key.size()));
        pos = end + 1;
    }
}

std::string runtimeDirectory()
{
    std::string ferrule = envPath("FERRULE_RUNTIME_DIR"), xdg = envPath("XDG_RUNTIME_DIR");
    if (ferrule.empty() && xdg.empty() && !std::getenv("FERRULE_RUNTIME_DIR") && !std::getenv("XDG_RUNTIME_DIR")) {
        // What the parent was started with does not change: read it once
        // (per parent: a forked child has another).
        static std::mutex lock;
        static pid_t readFor = -1;
        static std::string parentFerrule, parentXDG;
        std::lock_guard guard(lock);
        if (readFor != getppid()) {
            parentFerrule.clear();
            parentXDG.clear();
            parentRuntimeVariables(parentFerrule, parentXDG);
            readFor = getppid();
        }
        ferrule = parentFerrule;
        xdg = parentXDG;
    }
    if (!ferrule.empty())
        return ferrule;
    if (!xdg.empty())
        return xdg + "/ferrule";
    std::string run = "/run/user/" + std::to_string(getuid());
    struct stat st;
    if (lstat(run.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid())
        return run + "/ferrule";
    // Without a session's directory: memory, like one, when the system has
    // room for large pasteboards there (a container's /dev/shm is often
    // 64 MiB); /tmp is often on disk, where every pasteboard's files cost
    // journal writes and outlive a reboot.
    struct statfs fs;
    if (statfs("/dev/shm", &fs) == 0 && fs.f_type == TMPFS_MAGIC && uint64_t(fs.f_blocks) * uint64_t(fs.f_bsize) >= MinimumMemoryStore)
        return "/dev/shm/ferrule-" + std::to_string(getuid());
    return "/tmp/ferrule-" + std::to_string(getuid());
}

std::string ensurePrivateDirectory(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return "cannot create " + path + ": " + std::strerror(errno);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return "cannot inspect " + path + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode))
        return path + " is not a directory";
    if (st.st_uid != getuid())
        return path + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    if (st.st_mode & 0077)
        return path + " is accessible to other users (mode " + std::to_string((st.st_mode >> 6) & 7) + std::to_string((st.st_mode >> 3) & 7)
            + std::to_string(st.st_mode & 7) + "); it must be 0700";
    return {};
}

} // namespace platform::UserDirectories
