/*
 * Waits up to a timeout for a flock on the caller's descriptor, raises if it is not granted, and
 * releases it without closing the descriptor.
 */
#include "platform/pasteboard/FileLock.h"

#include "platform/io/System.h"
#include "platform/pasteboard/FileSystem.h"

#include <cerrno>
#include <sys/file.h>

namespace platform::pasteboard {

FileLock::FileLock(int fd, Mode mode, std::chrono::milliseconds timeout)
{
    auto locked = sys::flockWithin(fd, mode == Mode::Shared ? LOCK_SH : LOCK_EX, timeout);
    if (!locked) {
        int err = locked.error().code;
        fs::fail(err == EWOULDBLOCK ? "the pasteboard stayed locked by another process" : "cannot lock the pasteboard", err);
    }
    m_fd = fd;
}

void FileLock::unlock()
{
    if (m_fd >= 0)
        ::flock(m_fd, LOCK_UN);
    // Makes a second call, such as the destructor's after an explicit unlock, do nothing.
    m_fd = -1;
}

} // namespace platform::pasteboard
