#include "platform/pasteboard/FileLock.h"

#include "platform/pasteboard/FileSystem.h"

#include <cerrno>
#include <sys/file.h>
#include <thread>

namespace platform::pasteboard {

FileLock::FileLock(int fd, Mode mode, std::chrono::milliseconds timeout)
{
    // flock has no timed wait, so poll with a growing pause: holders keep the
    // lock for microseconds, and the pause stays far below that scale at first.
    int op = (mode == Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    auto pause = std::chrono::microseconds(20);
    for (;;) {
        if (::flock(fd, op) == 0) {
            m_fd = fd;
            return;
        }
        int err = errno;
        if (err != EWOULDBLOCK && err != EINTR)
            fs::fail("cannot lock the pasteboard", err);
        if (std::chrono::steady_clock::now() >= deadline)
            fs::fail("the pasteboard stayed locked by another process", EWOULDBLOCK);
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(2000));
    }
}

void FileLock::unlock()
{
    if (m_fd >= 0)
        ::flock(m_fd, LOCK_UN);
    m_fd = -1;
}

} // namespace platform::pasteboard
