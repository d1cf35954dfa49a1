// Where the runtime folder is: settings first, then places that need no
// environment, so that a child started with an environment of its own (a
// Python service's) finds the host's pasteboards and socket.

#include "platform/io/UserDirectories.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

// Restores the two variables the runtime folder reads.
struct SavedVariables {
    std::string values[2];
    bool set[2] = {};
    const char* names[2] = { "FERRULE_RUNTIME_DIR", "XDG_RUNTIME_DIR" };
    SavedVariables()
    {
        for (int i = 0; i < 2; ++i)
            if (const char* v = std::getenv(names[i]))
                values[i] = v, set[i] = true;
    }
    ~SavedVariables()
    {
        for (int i = 0; i < 2; ++i)
            set[i] ? setenv(names[i], values[i].c_str(), 1) : unsetenv(names[i]);
    }
};

} // namespace

TEST(UserDirectories, RuntimeFolderComesFromTheSettingsThenFromTheSystem)
{
    SavedVariables saved;
    setenv("FERRULE_RUNTIME_DIR", "/srv/ferrule-runtime", 1);
    setenv("XDG_RUNTIME_DIR", "/run/session", 1);
    EXPECT_EQ(UserDirectories::runtimeDirectory(), "/srv/ferrule-runtime");
    setenv("FERRULE_RUNTIME_DIR", "relative/path", 1); // not a path: ignored
    EXPECT_EQ(UserDirectories::runtimeDirectory(), "/run/session/ferrule");

    unsetenv("FERRULE_RUNTIME_DIR");
    unsetenv("XDG_RUNTIME_DIR");
    std::string uid = std::to_string(getuid());
    std::string fallback = UserDirectories::runtimeDirectory();
    EXPECT_TRUE(fallback == "/run/user/" + uid + "/ferrule" || fallback == "/dev/shm/ferrule-" + uid || fallback == "/tmp/ferrule-" + uid) << fallback;

    // A child with no environment at all finds the same folder.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        clearenv();
        std::string mine = UserDirectories::runtimeDirectory();
        _exit(write(fds[1], mine.data(), mine.size()) == ssize_t(mine.size()) ? 0 : 1);
    }
    close(fds[1]);
    char buf[4096];
    ssize_t n = read(fds[0], buf, sizeof buf);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(std::string(buf, size_t(n > 0 ? n : 0)), fallback);
}
