#pragma once
// Connection: a host's registration of its root object under a name, served
// on the run loop of the thread that registers it.
//
// A registration belongs to one host instance: its socket is named after the
// name and the host's pid, and a client finds it by walking its own chain of
// parent processes, so several hosts (two services run at once) each serve
// their own children, a child's child included. A long-running host may
// instead register for the name alone; clients with no registered ancestor
// find that one. Nothing is passed through the environment.
//
// Clients reach the root object's operations through its class's selector
// table (Class.h): an operation the class does not register, one that
// throws, or one whose result has no wire form is answered as a failure, and
// the caller gets none. A Connection belongs to the thread that registered
// it: it is served by, and must be invalidated on, that thread's run loop.
//
//   auto connection = Connection::registerName(*S("FerruleHost"), app);
//   ...                                      // in a child process:
//   auto host = Connection::rootProxyForName(*S("FerruleHost"));
//   Ref<Object> ok = host ? host->forward("openURL:", { S("https://...") }) : nullptr;

#include "platform/connection/FileDescriptor.h"
#include "platform/core/Object.h"

#include <memory>
#include <string>

namespace platform {

class DistantObject;
class String;
namespace ipc {
class ConnectionServer;
}

class Connection : public Object {
public:
    enum class Scope {
        ThisProcess, // found by this process's descendants
        NameAlone, // found by any process of the user that has no registered ancestor
    };

    // none when the name cannot be registered, with the reason in `failure`:
    // the runtime directory is not private, the name is already registered
    // (by this process, or for the name alone by a live host), or a socket
    // call failed. A stale socket left by a dead host is replaced.
    static Ref<Connection> registerName(const String& name, Ref<Object> rootObject, Scope scope = Scope::ThisProcess,
        std::string* failure = nullptr);

    // The root object of the nearest ancestor serving the name, else of the
    // host registered for the name alone, else none (with no error and no
    // log line).
    static Ref<DistantObject> rootProxyForName(const String& name);

    ~Connection() override;

    // Stops serving, closes every client and removes the socket.
    void invalidate();
    bool isValid() const { return m_server != nullptr; }

    const Ref<Object>& rootObject() const { return m_root; }
    // The socket's path and file name inside the connections directory.
    const std::string& socketDirectory() const { return m_directory; }
    const std::string& socketFileName() const { return m_fileName; }
    // Clients being served now.
    size_t clientCount() const;

private:
    Connection() = default;

    Ref<Object> m_root;
    std::shared_ptr<ipc::ConnectionServer> m_server;
    std::string m_directory;
    std::string m_fileName;
    unsigned long m_inode = 0; // of our socket file: only ours is removed
    int m_ownerPid = 0; // a forked child never removes its parent's socket
    ipc::FileDescriptor m_lock; // held while registered for the name alone
};

} // namespace platform
