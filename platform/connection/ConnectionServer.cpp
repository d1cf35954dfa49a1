/*
 * Accepts clients on the run loop of the thread that calls start, and keeps each one until it
 * reports that it has closed. A readable listener leads to acceptPending; when descriptors or
 * memory run out, the listener is dropped from the loop and a timer puts it back. The callbacks
 * hold weak pointers, so they do not keep the server alive, but it must be owned by a shared_ptr
 * before start. The client list has no lock and belongs to that one thread.
 */
#include "platform/connection/ConnectionServer.h"

#include "platform/connection/ConnectionLog.h"
#include "platform/connection/System.h"
#include "platform/runloop/Timer.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace platform::ipc {

ConnectionServer::ConnectionServer(FileDescriptor listener, Ref<Object> root, WireLimits limits)
    : m_listener(std::move(listener))
    , m_root(std::move(root))
    , m_limits(limits)
{
}

// The weak pointers have expired by now, so a client closed from here cannot call back into
// forget.
ConnectionServer::~ConnectionServer()
{
    stop();
}

void ConnectionServer::start()
{
    m_runLoop = &RunLoop::current();
    watchListener();
}

void ConnectionServer::watchListener()
{
    std::weak_ptr<ConnectionServer> weak = weak_from_this();
    m_source = m_runLoop->addFileDescriptor(m_listener.get(), POLLIN, [weak](short) {
        if (auto self = weak.lock())
            self->acceptPending();
    });
}

// Out of descriptors or memory, the listener stays readable, and watching it
// would wake the loop at once, again and again: stop watching for a moment.
void ConnectionServer::pauseListener()
{
    if (m_source)
        m_runLoop->removeFileDescriptor(m_source);
    m_source = 0;
    std::weak_ptr<ConnectionServer> weak = weak_from_this();
    Timer::scheduledTimer(
        AcceptPause, [weak](Timer&) {
            auto self = weak.lock();
            // During the pause the server may have been stopped or watched again. A second watch
            // would overwrite m_source, and the first could then no longer be removed.
            if (self && self->m_listener.isOpen() && !self->m_source)
                self->watchListener();
        },
        false);
}

void ConnectionServer::stop()
{
    if (m_runLoop && m_source)
        m_runLoop->removeFileDescriptor(m_source);
    m_source = 0;
    m_listener.reset();
    // Moved out first because closing a client may call forget, which erases from m_clients and
    // would upset a loop over it.
    auto clients = std::move(m_clients);
    m_clients.clear();
    for (auto& client : clients)
        client->close();
}

void ConnectionServer::acceptPending()
{
    // Holds the server for the whole batch, in case something called from the loop drops the last
    // other reference.
    auto self = shared_from_this();
    // A bounded batch per wake-up; the rest is seen on the next one.
    for (int i = 0; i < 64 && m_listener.isOpen(); ++i) {
        // With 100 peers waiting, 64 are taken now and 36 on the next wake-up.
        auto accepted = System::accept(m_listener.get());
        if (!accepted) {
            int code = accepted.error().code;
            if (code == EAGAIN || code == EWOULDBLOCK || code == ECONNABORTED)
                return;
            logLine("cannot accept a connection: %s", accepted.error().describe().c_str());
            if (code == EMFILE || code == ENFILE || code == ENOBUFS || code == ENOMEM)
                pauseListener();
            return;
        }
        FileDescriptor socket = accepted.release();
        auto peer = System::peerCredentials(socket.get());
        if (!peer) {
            logLine("refused a connection whose peer is unknown: %s", peer.error().describe().c_str());
            continue;
        }
        // The user must match exactly: a host running as user 1000 refuses even a peer with uid 0.
        if (peer.value().uid != ::geteuid()) {
            logLine("refused a connection from process %d of user %u", int(peer.value().pid), unsigned(peer.value().uid));
            continue;
        }
        std::weak_ptr<ConnectionServer> weak = weak_from_this();
        auto client = std::make_shared<ServedClient>(std::move(socket), peer.value(), m_root, m_limits, [weak](ServedClient& closed) {
            if (auto server = weak.lock())
                server->forget(closed);
        });
        // Listed before it starts, so a client that closes during start is found by forget and
        // does not stay in the list.
        m_clients.push_back(client);
        client->start();
    }
}

// Matches by address and ignores a client no longer listed, as happens during stop. Erasing may
// drop the last reference to the client.
void ConnectionServer::forget(ServedClient& client)
{
    auto it = std::find_if(m_clients.begin(), m_clients.end(), [&](const auto& c) { return c.get() == &client; });
    if (it != m_clients.end())
        m_clients.erase(it);
}

} // namespace platform::ipc
