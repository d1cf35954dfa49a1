/*
 * Gives each test a temporary root and points FERRULE_RUNTIME_DIR into it, then starts the helper
 * program with this process's environment, so test and helper meet in one store. SetUp has to run
 * before either touches a pasteboard. The spawned pid goes through waitFor, which reaps the child
 * and turns its end into one number to compare.
 */
#pragma once
// A private runtime directory per test, and real helper processes.

#include "platform/core/String.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace pbtest {

class RuntimeDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X's in place, so this has to be a writable array.
        char tmpl[] = "/tmp/ferrule-pbtest-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        m_runtime = m_root + "/run";
        ::setenv("FERRULE_RUNTIME_DIR", m_runtime.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("FERRULE_RUNTIME_DIR");
        // With an error code passed, a failed delete does not throw out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    std::string store() const { return m_runtime + "/pasteboards"; }

    std::string m_root;
    std::string m_runtime;
};

// Starts the helper program; stdin from `stdinFd` and stderr to `stderrFd`
// when given.
inline pid_t spawnHelper(const std::vector<std::string>& args, int stdinFd = -1, int stderrFd = -1)
{
    std::vector<std::string> all { PASTEBOARD_HELPER };
    all.insert(all.end(), args.begin(), args.end());
    // These pointers lead into the strings of `all`, which must not grow or move until the spawn
    // is done.
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    if (stderrFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);
    pid_t pid = -1;
    int r = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0)
        throw std::runtime_error("cannot start the helper");
    return pid;
}

// The exit status, or 128 + signal.
inline int waitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // A signal may interrupt the wait; the child is then still unreaped, so wait again.
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline int runHelper(const std::vector<std::string>& args) { return waitFor(spawnHelper(args)); }

} // namespace pbtest
