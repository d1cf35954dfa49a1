#pragma once
// Where connections live: <runtime directory>/connections, 0700, holding one
// socket per registration:
//
//   <stem>.<pid>   a host instance's registration (found by its descendants)
//   <stem>.sock    a registration for the name alone (a long-running host)
//   <stem>.lock    held by the host that owns <stem>.sock
//
// The stem encodes the name into one safe file-name component: "n" and the
// name's UTF-8 with everything but [A-Za-z0-9_-] escaped as %XX, or, for
// long names, "h", an escaped prefix, "~" and a 64-bit hash of the name, so
// every path stays short enough for a socket address.

#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform::ipc::SocketDirectory {

// The directory, created when missing; "" with the reason in `error` when it
// cannot be made or is not private to the user.
std::string ensure(std::string& error);

std::string stem(std::u16string_view name);
std::string instanceFileName(std::u16string_view name, pid_t pid);
std::string sharedFileName(std::u16string_view name);
std::string lockFileName(std::u16string_view name);

// Removes the instance sockets of hosts that ended without removing theirs
// (killed, say): those whose process is gone and where nobody listens.
void removeStaleInstanceSockets(const std::string& directory);

} // namespace platform::ipc::SocketDirectory
