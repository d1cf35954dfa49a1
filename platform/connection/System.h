#pragma once
// The system calls of the connection module, each wrapped once: errno is read
// here and nowhere else. Sockets are created close-on-exec so a host's
// children never inherit its listening socket or its clients.

#include "platform/connection/FileDescriptor.h"
#include "platform/connection/SystemError.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::ipc::System {

struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

// A listening Unix stream socket bound at directory/fileName, non-blocking,
// with mode 0600. Directory paths too long for a socket address are reached
// through /proc/self/fd, so the runtime directory may lie anywhere.
SysResult<FileDescriptor> listenUnix(const std::string& directory, const std::string& fileName);
// A blocking client socket connected to directory/fileName.
SysResult<FileDescriptor> connectUnix(const std::string& directory, const std::string& fileName);
// Whether somebody listens on the socket, without waiting: a listener whose
// queue is full counts as listening (EAGAIN), nobody as ECONNREFUSED.
SysResult<FileDescriptor> probeUnix(const std::string& directory, const std::string& fileName);
// The next pending client, non-blocking; EAGAIN when none is waiting.
SysResult<FileDescriptor> accept(int listener);
SysResult<PeerCredentials> peerCredentials(int socket);

// One send or receive, retried on EINTR; a send never raises SIGPIPE.
// `wait` false makes the call non-blocking (EAGAIN when it would block).
SysResult<size_t> send(int socket, const uint8_t* bytes, size_t length, bool wait);
// 0 means the peer closed its end.
SysResult<size_t> receive(int socket, uint8_t* bytes, size_t length, bool wait);
// Sends all bytes, waiting as needed.
SysResult<size_t> sendAll(int socket, const uint8_t* bytes, size_t length);

// Files next to the sockets.
SysResult<ino_t> socketFileInode(const std::string& path); // ENOENT, or ENOTSOCK for other files
SysResult<int> unlinkFile(const std::string& path);
SysResult<int> renameFile(const std::string& from, const std::string& to);
// Opens (creating, 0600) and locks path exclusively without waiting; EWOULDBLOCK when held.
SysResult<FileDescriptor> lockFile(const std::string& path);
// The names in a directory, without "." and "..".
SysResult<std::vector<std::string>> listDirectory(const std::string& path);
// False only when no process has that pid (ESRCH); a process of another
// user counts as existing.
bool processExists(pid_t pid);
// The whole of a small file such as /proc/<pid>/stat.
SysResult<std::string> readSmallFile(const std::string& path);

} // namespace platform::ipc::System
