#pragma once
// A bounded advisory lock (flock) on an open file, held for the lifetime of
// the object. Shared for readers, exclusive for writers. The kernel drops the
// lock of a process that dies, so a killed holder never blocks the others.

#include <chrono>

namespace platform::pasteboard {

class FileLock {
public:
    enum class Mode { Shared, Exclusive };

    // Holders keep a lock for a few file operations only, so a wait this
    // long means something is wrong: raise rather than hang.
    static constexpr std::chrono::milliseconds DefaultTimeout { 10000 };

    // Raises NSPasteboardCommunicationException when the lock is not
    // granted within `timeout`.
    FileLock(int fd, Mode mode, std::chrono::milliseconds timeout = DefaultTimeout);
    ~FileLock() { unlock(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    void unlock();

private:
    int m_fd = -1;
};

} // namespace platform::pasteboard
