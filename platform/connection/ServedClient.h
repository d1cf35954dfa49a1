#pragma once
// ServedClient: the host's end of one accepted connection. It reads calls
// without blocking, performs each on the root object through the runtime
// and answers it; output that the client does not take at once waits in a
// buffer, so a slow client never holds the host up. While a call is being
// performed (which may serve the run loop again, for a panel or a child)
// the client is not read, so calls on one connection never nest.

#include "platform/connection/FileDescriptor.h"
#include "platform/connection/FrameReader.h"
#include "platform/connection/Message.h"
#include "platform/connection/System.h"
#include "platform/core/Object.h"
#include "platform/runloop/RunLoop.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform::ipc {

class ServedClient : public std::enable_shared_from_this<ServedClient> {
public:
    using ClosedHandler = std::function<void(ServedClient&)>;

    ServedClient(FileDescriptor socket, System::PeerCredentials peer, Ref<Object> root, const WireLimits& limits, ClosedHandler onClosed);
    ~ServedClient();

    // Starts watching the socket on the current run loop.
    void start();
    // Stops serving and closes the socket; a call being performed finishes
    // but its answer is dropped.
    void close();
    bool isOpen() const { return m_socket.isOpen(); }
    const System::PeerCredentials& peer() const { return m_peer; }

private:
    void watch(short events);
    void handleEvents(short revents);
    // False when the client was closed.
    bool readAvailable();
    void serveReadyFrames();
    Message answer(const Message& request);
    void queue(const Message& reply);
    // False when the client was closed.
    bool flush();
    void fail(const char* why);

    FileDescriptor m_socket;
    System::PeerCredentials m_peer;
    Ref<Object> m_root;
    WireLimits m_limits;
    ClosedHandler m_onClosed;
    RunLoop* m_runLoop = nullptr;
    RunLoop::SourceId m_source = 0;
    FrameReader m_reader;
    std::vector<uint8_t> m_output;
    size_t m_outputSent = 0;
    bool m_busy = false;
};

} // namespace platform::ipc
