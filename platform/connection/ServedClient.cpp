/*
 * Drives one client connection from run loop events: handleEvents() sends pending output, reads,
 * and then serves whole frames through decode(), answer(), queue() and flush(). Only one answer is
 * pending at a time, since no further frame is served until m_output is empty. The watched events
 * follow that state: POLLIN while waiting for a request, POLLOUT while output is left, none while
 * an operation runs. The object must be held by a shared_ptr before start(), because the event
 * callback reaches it through a weak reference.
 */
#include "platform/connection/ServedClient.h"

#include "platform/connection/ConnectionLog.h"
#include "platform/core/Class.h"
#include "platform/core/Exception.h"
#include "platform/core/Number.h"

#include <cerrno>
#include <poll.h>

namespace platform::ipc {

namespace {
// Bytes taken from one client per wake-up, so a client that floods the
// socket cannot keep the loop from serving the others.
constexpr size_t ReadBudget = 8 * 1024 * 1024;
}

ServedClient::ServedClient(FileDescriptor socket, System::PeerCredentials peer, Ref<Object> root, const WireLimits& limits, ClosedHandler onClosed)
    : m_socket(std::move(socket))
    , m_peer(peer)
    , m_root(std::move(root))
    , m_limits(limits)
    , m_onClosed(std::move(onClosed))
    , m_reader(limits.maxMessageBytes)
{
}

ServedClient::~ServedClient()
{
    // The source has to go before m_socket closes the descriptor, which happens after this body
    // has run.
    if (m_runLoop && m_source)
        m_runLoop->removeFileDescriptor(m_source);
}

void ServedClient::start()
{
    m_runLoop = &RunLoop::current();
    watch(POLLIN);
}

void ServedClient::watch(short events)
{
    if (m_source) {
        m_runLoop->removeFileDescriptor(m_source);
        m_source = 0;
    }
    if (!events || !m_socket.isOpen())
        return;
    // A weak reference keeps the run loop from holding the client alive; an event that arrives
    // after its end does nothing.
    std::weak_ptr<ServedClient> weak = weak_from_this();
    m_source = m_runLoop->addFileDescriptor(m_socket.get(), events, [weak](short revents) {
        if (auto self = weak.lock())
            self->handleEvents(revents);
    });
}

void ServedClient::close()
{
    if (!m_socket.isOpen())
        return;
    // Unregistered while the descriptor is still open, because its number can be reused as soon as
    // it is closed.
    watch(0);
    m_socket.reset();
    m_output.clear();
    auto self = shared_from_this(); // the handler may drop the server's reference
    if (m_onClosed)
        m_onClosed(*this);
}

void ServedClient::fail(const char* why)
{
    logLine("closed the connection of process %d: %s", int(m_peer.pid), why);
    close();
}

void ServedClient::handleEvents(short revents)
{
    // A close() further down may drop the last outside reference; this one keeps the members valid
    // until the function returns.
    auto self = shared_from_this();
    if (revents & POLLNVAL) {
        close();
        return;
    }
    if (revents & POLLOUT) {
        if (!flush())
            return;
    }
    // A hang-up or error is also handled by reading, so bytes the client sent before leaving are
    // still taken and the end shows up as 0 or an error code.
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
        if (!readAvailable())
            return;
    }
    serveReadyFrames();
}

bool ServedClient::readAvailable()
{
    size_t taken = 0;
    // Stops at the first whole frame, so that request is served before an end of stream behind it
    // is seen. The budget is checked before a read of up to 4 MiB, so one wake-up takes less than
    // 12 MiB.
    while (taken < ReadBudget && m_reader.status() == FrameReader::Status::NeedMore) {
        auto space = m_reader.space();
        auto got = System::receive(m_socket.get(), space.data(), space.size(), false);
        if (!got) {
            int code = got.error().code;
            if (code == EAGAIN || code == EWOULDBLOCK)
                break;
            close(); // ECONNRESET and the like: the client went away
            return false;
        }
        if (got.value() == 0) {
            close();
            return false;
        }
        m_reader.commit(got.value());
        taken += got.value();
    }
    if (m_reader.status() == FrameReader::Status::TooLarge) {
        fail("message exceeds the size limit");
        return false;
    }
    return true;
}

void ServedClient::serveReadyFrames()
{
    auto self = shared_from_this();
    while (m_socket.isOpen() && !m_busy && m_output.empty() && m_reader.status() == FrameReader::Status::Ready) {
        std::string error;
        // The body is a view into the reader's buffer, so it is decoded before consume() moves
        // later bytes over it.
        auto request = Message::decode(m_reader.body(), error, m_limits);
        m_reader.consume();
        if (!request) {
            std::string why = "malformed message: " + error;
            fail(why.c_str());
            return;
        }
        if (request->kind != Message::Kind::Call && request->kind != Message::Kind::Responds) {
            fail("unexpected message kind");
            return;
        }
        // Not read while the operation runs: it may serve the loop again.
        m_busy = true;
        watch(0);
        Message reply = answer(*request);
        m_busy = false;
        if (!m_socket.isOpen())
            return;
        queue(reply);
        if (!flush())
            return;
    }
    // flush() also returns true when the socket is full and output is left; that case waits for
    // POLLOUT, the others for the next request.
    if (m_socket.isOpen() && !m_busy)
        watch(m_output.empty() ? POLLIN : POLLOUT);
    if (m_reader.status() == FrameReader::Status::TooLarge)
        fail("message exceeds the size limit");
}

Message ServedClient::answer(const Message& request)
{
    Message reply;
    reply.kind = Message::Kind::Reply;
    if (request.kind == Message::Kind::Responds) {
        reply.value = Number::withBool(m_root->respondsToSelector(request.selector));
        return reply;
    }
    auto failure = [&](std::string reason) {
        logLine("host operation %s from process %d failed: %s", request.selector.c_str(), int(m_peer.pid), reason.c_str());
        Message m;
        m.kind = Message::Kind::Failure;
        m.reason = std::move(reason);
        return m;
    };
    size_t expected = Class::argumentCount(request.selector);
    // decode() leaves the arguments empty on a mismatch, so perform() must not be reached with
    // them.
    if (expected != request.argumentCount)
        return failure("takes " + std::to_string(expected) + " arguments, got " + std::to_string(request.argumentCount));
    // Whatever the operation throws becomes a Failure message; an exception passing through
    // serveReadyFrames() would leave m_busy set and the client unwatched.
    try {
        reply.value = m_root->perform(request.selector, Arguments(request.arguments.data(), request.arguments.size()));
    } catch (const Exception& e) {
        return failure(e.what());
    } catch (const std::exception& e) {
        return failure(e.what());
    } catch (...) {
        return failure("an exception of unknown type");
    }
    return reply;
}

void ServedClient::queue(const Message& reply)
{
    try {
        m_output = reply.encode(m_limits);
    } catch (const Exception& e) {
        // A result with no wire form (a host object) is answered as a failure.
        logLine("cannot answer host operation from process %d: %s", int(m_peer.pid), e.what());
        Message m;
        m.kind = Message::Kind::Failure;
        m.reason = e.reason();
        m_output = m.encode(m_limits);
    }
    m_outputSent = 0;
}

bool ServedClient::flush()
{
    while (m_outputSent < m_output.size()) {
        auto sent = System::send(m_socket.get(), m_output.data() + m_outputSent, m_output.size() - m_outputSent, false);
        if (!sent) {
            int code = sent.error().code;
            if (code == EAGAIN || code == EWOULDBLOCK)
                return true; // the rest goes when the socket is writable again
            close(); // EPIPE: the client went away before its answer
            return false;
        }
        m_outputSent += sent.value();
    }
    m_output = {}; // a large answer's memory goes with it
    m_outputSent = 0;
    return true;
}

} // namespace platform::ipc
