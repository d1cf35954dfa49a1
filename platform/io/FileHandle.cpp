/*
 * Wraps a descriptor with reads, writes and seeks that raise an exception on failure, while
 * opening by path returns none instead. Operations first pass through openDescriptor, which
 * refuses a closed handle, and then turn a failed system call into an exception through raise.
 * Ownership is fixed at construction and decides whether closeFile or the destructor closes the
 * descriptor.
 */
#include "platform/io/FileHandle.h"

#include "platform/core/Exception.h"
#include "platform/io/System.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

FileHandle::FileHandle(int fd, bool ownsDescriptor)
    : m_fd(fd)
    , m_owns(ownsDescriptor)
{
}

// Skips a descriptor that closeFile already closed, since its number may by now belong to another
// open file.
FileHandle::~FileHandle()
{
    if (m_owns && !m_closed)
        sys::close(m_fd);
}

Ref<FileHandle> FileHandle::withFileDescriptor(int fd, bool closeOnDealloc)
{
    return make<FileHandle>(fd, closeOnDealloc);
}

Ref<FileHandle> FileHandle::fileHandleWithStandardInput() { return make<FileHandle>(STDIN_FILENO, false); }
Ref<FileHandle> FileHandle::fileHandleWithStandardOutput() { return make<FileHandle>(STDOUT_FILENO, false); }
Ref<FileHandle> FileHandle::fileHandleWithStandardError() { return make<FileHandle>(STDERR_FILENO, false); }

// The flags passed in hold no O_CREAT, so a missing file gives none. The handle owns the new
// descriptor.
static Ref<FileHandle> openAt(const PathArg& path, int flags)
{
    auto fd = sys::open(path.str(), flags);
    if (!fd)
        return {};
    return make<FileHandle>(fd.value(), true);
}

Ref<FileHandle> FileHandle::fileHandleForReadingAtPath(const PathArg& path) { return openAt(path, O_RDONLY); }
Ref<FileHandle> FileHandle::fileHandleForWritingAtPath(const PathArg& path) { return openAt(path, O_WRONLY); }
Ref<FileHandle> FileHandle::fileHandleForUpdatingAtPath(const PathArg& path) { return openAt(path, O_RDWR); }

void FileHandle::raise(const char* operation, int code) const
{
    Exception::raise(NSFileHandleOperationException, std::string("*** -[FileHandle ") + operation + "]: " + std::strerror(code));
}

int FileHandle::openDescriptor(const char* operation) const
{
    if (m_closed)
        Exception::raise(NSFileHandleOperationException, std::string("*** -[FileHandle ") + operation + "]: file handle is closed");
    return m_fd;
}

Ref<Data> FileHandle::readDataToEndOfFile()
{
    int fd = openDescriptor("readDataToEndOfFile");
    auto data = MutableData::withCapacity(64 * 1024);
    size_t used = 0;
    for (;;) {
        if (used == data->length()) {
            if (used > MaximumReadLength)
                Exception::raise(NSFileHandleOperationException, "*** -[FileHandle readDataToEndOfFile]: more than "
                        + std::to_string(MaximumReadLength) + " bytes to read");
            // The buffer doubles from 64 KiB (65536, then 131072) and stops at one byte past the
            // limit. Filling that extra byte is what shows that the input is too long.
            data->setLength(std::min(std::max<size_t>(used * 2, 64 * 1024), MaximumReadLength + 1));
        }
        auto n = sys::read(fd, data->mutableBytes() + used, data->length() - used);
        if (!n)
            raise("readDataToEndOfFile", n.error().code);
        if (n.value() == 0)
            break;
        used += n.value();
    }
    if (used > MaximumReadLength)
        Exception::raise(NSFileHandleOperationException, "*** -[FileHandle readDataToEndOfFile]: more than "
                + std::to_string(MaximumReadLength) + " bytes to read");
    data->setLength(used);
    return data;
}

Ref<Data> FileHandle::readDataOfLength(size_t length)
{
    if (length > MaximumReadLength)
        return readDataToEndOfFile(); // bounded there
    int fd = openDescriptor("readDataOfLength:");
    // Only up to 1 MiB is reserved at the start, so a large length costs no memory until data
    // arrives. For length 100000 the buffer grows to 65536 and then to 100000.
    auto data = MutableData::withCapacity(std::min<size_t>(length, 1 << 20));
    size_t used = 0;
    while (used < length) {
        if (used == data->length())
            data->setLength(std::min(length, std::max<size_t>(used * 2, 64 * 1024)));
        auto n = sys::read(fd, data->mutableBytes() + used, data->length() - used);
        if (!n)
            raise("readDataOfLength:", n.error().code);
        // A short read, as from a pipe, goes round again; only a read of 0 bytes ends the data
        // early.
        if (n.value() == 0)
            break;
        used += n.value();
    }
    data->setLength(used);
    return data;
}

void FileHandle::writeData(const Data& data)
{
    writeData(data.stringView());
}

void FileHandle::writeData(std::string_view bytes)
{
    int fd = openDescriptor("writeData:");
    // A reader that went away is an exception here, not a SIGPIPE that ends the process.
    auto w = sys::writeAllNoSigpipe(fd, bytes.data(), bytes.size());
    if (!w)
        raise("writeData:", w.error().code);
}

uint64_t FileHandle::offsetInFile()
{
    auto r = sys::lseek(openDescriptor("offsetInFile"), 0, SEEK_CUR);
    if (!r)
        raise("offsetInFile", r.error().code);
    return uint64_t(r.value());
}

uint64_t FileHandle::seekToEndOfFile()
{
    auto r = sys::lseek(openDescriptor("seekToEndOfFile"), 0, SEEK_END);
    if (!r)
        raise("seekToEndOfFile", r.error().code);
    return uint64_t(r.value());
}

void FileHandle::seekToFileOffset(uint64_t offset)
{
    // off_t is signed, so a larger value would turn negative in the cast.
    if (offset > uint64_t(INT64_MAX))
        raise("seekToFileOffset:", EINVAL);
    auto r = sys::lseek(openDescriptor("seekToFileOffset:"), off_t(offset), SEEK_SET);
    if (!r)
        raise("seekToFileOffset:", r.error().code);
}

void FileHandle::truncateFileAtOffset(uint64_t offset)
{
    int fd = openDescriptor("truncateFileAtOffset:");
    if (offset > uint64_t(INT64_MAX))
        raise("truncateFileAtOffset:", EINVAL);
    if (auto r = sys::ftruncate(fd, off_t(offset)); !r)
        raise("truncateFileAtOffset:", r.error().code);
    // ftruncate leaves the file position alone. Moving it to offset makes the next write continue
    // at the new end instead of leaving a gap.
    if (auto r = sys::lseek(fd, off_t(offset), SEEK_SET); !r)
        raise("truncateFileAtOffset:", r.error().code);
}

void FileHandle::synchronizeFile()
{
    auto r = sys::fsync(openDescriptor("synchronizeFile"));
    // fsync gives these two codes for a descriptor that does not support syncing.
    if (!r && r.error().code != EINVAL && r.error().code != EROFS)
        raise("synchronizeFile", r.error().code);
}

void FileHandle::closeFile()
{
    if (m_closed)
        return;
    // A handle that does not own its descriptor is marked closed too: its later operations raise,
    // though the descriptor stays open.
    m_closed = true;
    if (m_owns)
        sys::close(m_fd);
}

} // namespace platform
