#pragma once
// Thin wrappers over the system calls the io module uses. Each one retries
// EINTR and turns errno into a SysError with a readable text, so the errno
// handling of the module lives here and nowhere else.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace platform::sys {

struct SysError {
    int code = 0;
    std::string text; // "open /a/b: No such file or directory"
};

// The value of a call, or its error.
template<typename T>
class ErrorOr {
public:
    ErrorOr(T value)
        : m_value(std::move(value))
    {
    }
    ErrorOr(SysError error)
        : m_error(std::move(error))
    {
    }
    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    T& value() { return *m_value; }
    const T& value() const { return *m_value; }
    T* operator->() { return &*m_value; }
    const SysError& error() const { return m_error; }

private:
    std::optional<T> m_value;
    SysError m_error;
};

struct Done { };
using Status = ErrorOr<Done>;
inline Status success() { return Done {}; }

// The current errno as a SysError for `op` on `path`.
SysError lastError(std::string_view op, std::string_view path);
SysError makeError(int code, std::string_view op, std::string_view path);

ErrorOr<int> open(const std::string& path, int flags, mode_t mode = 0);
ErrorOr<int> openat(int dirfd, const std::string& name, int flags, mode_t mode = 0);
void close(int fd);
ErrorOr<size_t> read(int fd, void* buffer, size_t length);
// Writes every byte (looping over short writes).
Status writeAll(int fd, const void* bytes, size_t length);
// As writeAll, but a closed pipe gives EPIPE instead of killing the process.
Status writeAllNoSigpipe(int fd, const void* bytes, size_t length);
Status fsync(int fd);
ErrorOr<off_t> lseek(int fd, off_t offset, int whence);
Status ftruncate(int fd, off_t length);

ErrorOr<struct stat> stat(const std::string& path);
ErrorOr<struct stat> lstat(const std::string& path);
ErrorOr<struct stat> fstat(int fd);
ErrorOr<struct stat> fstatat(int dirfd, const std::string& name, int flags);
bool access(const std::string& path, int mode);

Status mkdir(const std::string& path, mode_t mode);
Status unlink(const std::string& path);
Status unlinkat(int dirfd, const std::string& name, int flags);
Status rmdir(const std::string& path);
Status rename(const std::string& from, const std::string& to);
// rename that fails with EEXIST rather than replace what is at `to`; EINVAL
// where the file system cannot promise that.
Status renameNoReplace(const std::string& from, const std::string& to);
Status symlink(const std::string& target, const std::string& path);
ErrorOr<std::string> readlink(const std::string& path);
ErrorOr<std::string> realpath(const std::string& path);
Status chmod(const std::string& path, mode_t mode);
Status fchmod(int fd, mode_t mode);
Status chown(const std::string& path, uid_t uid, gid_t gid);
Status lchown(const std::string& path, uid_t uid, gid_t gid);
// Sets access and modification time (seconds since 1970); a link itself when !follow.
Status setTimes(const std::string& path, double accessed, double modified, bool follow);
Status flock(int fd, int operation);
// flock for at most `timeout`: EWOULDBLOCK when another holder keeps it.
Status flockWithin(int fd, int operation, std::chrono::milliseconds timeout);
ErrorOr<int> dup(int fd);
Status chdir(const std::string& path);
ErrorOr<std::string> getcwd();

// Every entry of a directory except "." and "..", in readdir order.
ErrorOr<std::vector<std::string>> listDirectory(const std::string& path);
// The same for a directory already open as fd (the fd is consumed).
ErrorOr<std::vector<std::string>> listDirectoryFd(int fd, const std::string& pathForErrors);

} // namespace platform::sys
