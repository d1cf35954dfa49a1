/*
 * Opens a file, checks its kind and size, fills a buffer of that size and then probes for one more
 * byte. Failures of these steps become a null result plus a reason, while an allocation exception
 * passes through to the caller.
 */
#include "veruru/FileContents.h"

#include "veruru/DataBuffer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Veruru {

namespace {

platform::Ref<platform::Data> failed(std::string* error, std::string reason)
{
    if (error)
        *error = std::move(reason);
    return nullptr;
}

// Reads up to length bytes; answers how many, or -1 with errno set.
ssize_t readFully(int fd, uint8_t* bytes, size_t length)
{
    // A read may return fewer bytes than asked, so the loop continues from where it stopped. An
    // interrupted call is retried, and zero means end of file, which leaves the count short.
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::read(fd, bytes + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += size_t(n);
    }
    return ssize_t(done);
}

} // namespace

platform::Ref<platform::Data> contentsOfFile(const std::string& path, size_t maxLength, std::string* error)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failed(error, std::strerror(errno));
    // Closes the descriptor on every way out from here, exceptions included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer { fd };
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return failed(error, std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        return failed(error, "it is a directory");
    if (!S_ISREG(st.st_mode))
        return failed(error, "it is not a regular file");
    // Checked before anything is allocated, so an oversized file costs no memory.
    if (uint64_t(st.st_size) > maxLength)
        return failed(error, "it is too large (" + std::to_string(st.st_size) + " bytes, at most " + std::to_string(maxLength) + ")");
    const size_t length = size_t(st.st_size);
    // A failed read gives the buffer back through dataFilledBy's unwinding.
    struct ReadFailure {
        std::string reason;
    };
    platform::Ref<platform::Data> data;
    try {
        data = dataFilledBy(length, [&](uint8_t* bytes) {
            ssize_t n = readFully(fd, bytes, length);
            // The reason is captured before unwinding frees the buffer, which could change errno.
            if (n < 0)
                throw ReadFailure { std::strerror(errno) };
            if (size_t(n) != length)
                throw ReadFailure { "it changed length while being read" };
        });
    } catch (const ReadFailure& f) {
        return failed(error, f.reason);
    }
    // Catches growth: if 100 bytes became 120, the buffer fills correctly but this read returns 1.
    // For an empty file the fill never runs, so this is the only read.
    uint8_t probe;
    if (ssize_t n = readFully(fd, &probe, 1); n != 0)
        return failed(error, n < 0 ? std::strerror(errno) : "it changed length while being read");
    return data;
}

} // namespace Veruru
