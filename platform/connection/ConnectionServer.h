#pragma once
// ConnectionServer: a listening socket on the run loop and the clients it
// accepted. Each accepted peer must run as the host's own user (SO_PEERCRED);
// any other is refused, with one line on standard error.

#include "platform/connection/FileDescriptor.h"
#include "platform/connection/ServedClient.h"
#include "platform/connection/WireFormat.h"
#include "platform/core/Object.h"
#include "platform/runloop/RunLoop.h"

#include <memory>
#include <vector>

namespace platform::ipc {

class ConnectionServer : public std::enable_shared_from_this<ConnectionServer> {
public:
    ConnectionServer(FileDescriptor listener, Ref<Object> root, WireLimits limits = {});
    ~ConnectionServer();

    // Starts accepting on the current run loop.
    void start();
    // How long the host stops watching its listener when it is out of
    // descriptors or memory, in seconds.
    static constexpr double AcceptPause = 0.25;
    // Stops accepting and closes every client.
    void stop();

    const Ref<Object>& root() const { return m_root; }
    size_t clientCount() const { return m_clients.size(); }

private:
    void acceptPending();
    void watchListener();
    void pauseListener();
    void forget(ServedClient& client);

    FileDescriptor m_listener;
    Ref<Object> m_root;
    WireLimits m_limits;
    RunLoop* m_runLoop = nullptr;
    RunLoop::SourceId m_source = 0;
    std::vector<std::shared_ptr<ServedClient>> m_clients;
};

} // namespace platform::ipc
