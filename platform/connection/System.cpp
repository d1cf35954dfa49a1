/*
 * Wraps Linux socket, file and process calls and reports their failures as a SystemError that
 * holds errno and the name of the call. Sockets and files opened here go straight into a
 * FileDescriptor, so an early return closes them. Listening and connecting share SocketAddress,
 * which must stay alive until the last call that uses its path. Calls made through
 * retryOnInterrupt are repeated after a signal; connect is not.
 */
#include "platform/connection/System.h"

#include "platform/core/RetryOnInterrupt.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <string_view>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::ipc::System {

namespace {

// Reads errno, so it has to come directly after the failed call. In a return statement it runs
// before local descriptors are closed, which could change errno.
SystemError failure(const char* call) { return SystemError { errno, call }; }

// A socket address for directory/fileName. When the whole path does not fit
// into sun_path the directory is opened and named through /proc/self/fd; the
// descriptor stays open as long as the address is in use.
class SocketAddress {
public:
    bool prepare(const std::string& directory, const std::string& fileName)
    {
        std::string path = directory + "/" + fileName;
        // The equal case is too long as well, because the closing NUL needs a place: with Linux's
        // 108 bytes, 107 characters fit and 108 take the detour.
        if (path.size() >= sizeof(m_addr.sun_path)) {
            m_directory = FileDescriptor(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!m_directory.isOpen())
                return false;
            path = "/proc/self/fd/" + std::to_string(m_directory.get()) + "/" + fileName;
            if (path.size() >= sizeof(m_addr.sun_path)) {
                errno = ENAMETOOLONG;
                return false;
            }
        }
        m_addr.sun_family = AF_UNIX;
        path.copy(m_addr.sun_path, path.size());
        m_addr.sun_path[path.size()] = '\0';
        m_path = path;
        return true;
    }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&m_addr); }
    socklen_t size() const { return socklen_t(offsetof(sockaddr_un, sun_path) + m_path.size() + 1); }
    const std::string& path() const { return m_path; }

private:
    sockaddr_un m_addr {};
    std::string m_path;
    FileDescriptor m_directory;
};


} // namespace

SysResult<FileDescriptor> listenUnix(const std::string& directory, const std::string& fileName)
{
    SocketAddress addr;
    if (!addr.prepare(directory, fileName))
        return failure("open");
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.isOpen())
        return failure("socket");
    // The mode of a socket's inode becomes the mode of the file bind creates
    // (less the umask), so the file is never more open than 0600.
    if (::fchmod(fd.get(), 0600) < 0)
        return failure("fchmod");
    if (::bind(fd.get(), addr.get(), addr.size()) < 0)
        return failure("bind");
    // The umask may have taken bits away at bind, so the mode is now set to exactly 0600. listen()
    // comes last, so no client can connect before that.
    if (::chmod(addr.path().c_str(), 0600) < 0)
        return failure("chmod");
    if (::listen(fd.get(), SOMAXCONN) < 0)
        return failure("listen");
    return fd;
}

// socketFlags decides about waiting: with a full backlog a blocking connect waits, while
// SOCK_NONBLOCK makes it fail with EAGAIN at once.
static SysResult<FileDescriptor> connectUnixWith(const std::string& directory, const std::string& fileName, int socketFlags)
{
    SocketAddress addr;
    if (!addr.prepare(directory, fileName))
        return failure("open");
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | socketFlags, 0));
    if (!fd.isOpen())
        return failure("socket");
    // A connect interrupted by a signal goes on asynchronously; waiting for
    // it again is not worth the code, so an EINTR counts as a failure here.
    if (::connect(fd.get(), addr.get(), addr.size()) < 0)
        return failure("connect");
    return fd;
}

SysResult<FileDescriptor> connectUnix(const std::string& directory, const std::string& fileName)
{
    return connectUnixWith(directory, fileName, 0);
}

SysResult<FileDescriptor> probeUnix(const std::string& directory, const std::string& fileName)
{
    return connectUnixWith(directory, fileName, SOCK_NONBLOCK);
}

SysResult<FileDescriptor> accept(int listener)
{
    // On Linux an accepted socket does not inherit the listener's non-blocking flag, so it is
    // asked for here.
    int fd = retryOnInterrupt([&] { return ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); });
    if (fd < 0)
        return failure("accept4");
    return FileDescriptor(fd);
}

SysResult<PeerCredentials> peerCredentials(int socket)
{
    ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &cred, &len) < 0)
        return failure("getsockopt(SO_PEERCRED)");
    return PeerCredentials { cred.pid, cred.uid, cred.gid };
}

SysResult<size_t> send(int socket, const uint8_t* bytes, size_t length, bool wait)
{
    // With MSG_NOSIGNAL, writing after the peer has closed gives EPIPE rather than a SIGPIPE,
    // which by default ends the process.
    int flags = MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT);
    ssize_t n = retryOnInterrupt([&] { return ::send(socket, bytes, length, flags); });
    if (n < 0)
        return failure("send");
    return size_t(n);
}

SysResult<size_t> receive(int socket, uint8_t* bytes, size_t length, bool wait)
{
    int flags = wait ? 0 : MSG_DONTWAIT;
    ssize_t n = retryOnInterrupt([&] { return ::recv(socket, bytes, length, flags); });
    if (n < 0)
        return failure("recv");
    // 0 means the peer ended the stream, provided length was not 0; FrameReader::space() offers at
    // least 64 KiB.
    return size_t(n);
}

SysResult<size_t> sendAll(int socket, const uint8_t* bytes, size_t length)
{
    size_t done = 0;
    // One send may take only part: if it accepts 60 of 100 bytes, the next pass offers the 40 from
    // offset 60.
    while (done < length) {
        auto sent = send(socket, bytes + done, length - done, true);
        if (!sent)
            return sent.error();
        done += sent.value();
    }
    return done;
}

SysResult<ino_t> socketFileInode(const std::string& path)
{
    struct stat st;
    // lstat does not follow links, so a symbolic link to a socket gives ENOTSOCK.
    if (::lstat(path.c_str(), &st) < 0)
        return failure("lstat");
    if (!S_ISSOCK(st.st_mode))
        return SystemError { ENOTSOCK, "lstat" };
    return st.st_ino;
}

SysResult<int> unlinkFile(const std::string& path)
{
    if (::unlink(path.c_str()) < 0)
        return failure("unlink");
    return 0;
}

SysResult<int> renameFile(const std::string& from, const std::string& to)
{
    if (::rename(from.c_str(), to.c_str()) < 0)
        return failure("rename");
    return 0;
}

SysResult<FileDescriptor> lockFile(const std::string& path)
{
    FileDescriptor fd(retryOnInterrupt([&] { return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600); }));
    if (!fd.isOpen())
        return failure("open");
    // The lock belongs to the open descriptor, so the caller keeps the returned FileDescriptor for
    // as long as it needs the lock. When it is already held elsewhere, LOCK_NB fails with
    // EWOULDBLOCK instead of waiting.
    if (retryOnInterrupt([&] { return ::flock(fd.get(), LOCK_EX | LOCK_NB); }) < 0)
        return failure("flock");
    return fd;
}

SysResult<std::vector<std::string>> listDirectory(const std::string& path)
{
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return failure("opendir");
    std::vector<std::string> names;
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    // readdir returns null both at the end and on an error; errno tells them apart and is saved
    // because closedir could overwrite it.
    int code = errno;
    ::closedir(dir);
    if (code)
        return SystemError { code, "readdir" };
    return names;
}

bool processExists(pid_t pid)
{
    // Signal 0 only checks and delivers nothing. EPERM counts as existing, since the process is
    // there but may not be signalled. pid must be positive: 0 and negative values address groups.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

SysResult<std::string> readSmallFile(const std::string& path)
{
    FileDescriptor fd(retryOnInterrupt([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
    if (!fd.isOpen())
        return failure("open");
    std::string text;
    char buf[1024];
    // Reads to the end because files in /proc report a size of 0. The limit is checked before each
    // read, so a longer file is cut without an error, at 66559 bytes at most.
    while (text.size() < 65536) {
        ssize_t n = retryOnInterrupt([&] { return ::read(fd.get(), buf, sizeof buf); });
        if (n < 0)
            return failure("read");
        if (n == 0)
            break;
        text.append(buf, size_t(n));
    }
    return text;
}

} // namespace platform::ipc::System
