/*
 * Turns calls on a proxy into messages to a host process and waits for each answer. A request is
 * encoded first; then, under m_lock, exchange connects if needed, sends it and reads exactly one
 * frame back. Errors on an open connection go through lose, which closes the socket and empties
 * the reader, so a later connection starts clean. m_ownerPid ties the socket to the process that
 * opened it, and is atomic so that it can be read without the lock.
 */
#include "platform/connection/DistantObject.h"

#include "platform/connection/FrameReader.h"
#include "platform/connection/Message.h"
#include "platform/connection/ProcessAncestry.h"
#include "platform/connection/SocketDirectory.h"
#include "platform/connection/System.h"
#include "platform/core/Class.h"
#include "platform/core/Number.h"
#include "platform/core/String.h"

#include <unistd.h>

namespace platform {

using namespace ipc;

namespace {

const Class& distantObjectClass = Class::define<DistantObject>("DistantObject");

struct Endpoint {
    FileDescriptor socket;
    pid_t pid = 0;
};

// A socket is taken only when the process behind it runs as this user: the
// directory is private, but a proxy does not rely on that alone.
std::optional<Endpoint> connectEndpoint(const std::string& directory, const std::string& fileName)
{
    auto socket = System::connectUnix(directory, fileName);
    if (!socket)
        return std::nullopt; // nobody there, or a stale socket of a dead host
    auto peer = System::peerCredentials(socket.value().get());
    if (!peer || peer.value().uid != ::geteuid())
        return std::nullopt;
    // The pid is taken from the socket's peer and not from the file name, because the shared name
    // is built without one.
    return Endpoint { socket.release(), peer.value().pid };
}

// The first endpoint that answers wins. With ancestors listed as 300 and 200, a missing or stale
// socket for 300 moves on to 200, and the shared name is tried only after both. A directory that
// cannot be used counts as no host, and its error text is dropped.
std::optional<Endpoint> findEndpoint(const std::u16string& name)
{
    std::string error;
    std::string dir = SocketDirectory::ensure(error);
    if (dir.empty())
        return std::nullopt;
    for (pid_t ancestor : ProcessAncestry::ancestorsOfCurrentProcess())
        if (auto found = connectEndpoint(dir, SocketDirectory::instanceFileName(name, ancestor)))
            return found;
    return connectEndpoint(dir, SocketDirectory::sharedFileName(name));
}

} // namespace

Ref<DistantObject> DistantObject::lookUp(const String& name)
{
    auto found = findEndpoint(name.units());
    if (!found)
        return {};
    Ref<DistantObject> proxy = Ref<DistantObject>::adopt(new DistantObject);
    proxy->adopt(std::move(found->socket), found->pid);
    proxy->m_name = name.units();
    // Decides what ensureConnected may do later: a proxy found by name can look for a new host
    // after a loss, one connected by path cannot.
    proxy->m_byName = true;
    return proxy;
}

Ref<DistantObject> DistantObject::connectToSocket(const std::string& directory, const std::string& fileName)
{
    auto found = connectEndpoint(directory, fileName);
    if (!found)
        return {};
    Ref<DistantObject> proxy = Ref<DistantObject>::adopt(new DistantObject);
    proxy->adopt(std::move(found->socket), found->pid);
    proxy->m_directory = directory;
    proxy->m_fileName = fileName;
    return proxy;
}

DistantObject::~DistantObject() = default;

Ref<Object> DistantObject::forward(std::string_view selector, Arguments args)
{
    Message call;
    call.kind = Message::Kind::Call;
    call.selector = selector;
    call.arguments.assign(args.begin(), args.end());
    std::vector<uint8_t> request = call.encode(m_limits); // throws before anything is sent

    std::lock_guard guard(m_lock);
    auto reply = exchange(request);
    if (!reply)
        return {};
    // A failure is a complete answer, so the connection stays open for the next call; only the
    // reason is kept. A host that answers none also gives an empty result, but clears the reason,
    // and that is how a caller tells the two apart.
    if (reply->kind == Message::Kind::Failure) {
        m_lastFailure = reply->reason;
        return {};
    }
    m_lastFailure.clear();
    return reply->value;
}

Ref<Object> DistantObject::forward(std::string_view selector, std::initializer_list<Ref<Object>> args)
{
    // The list's array lives until the caller's full expression ends, and the call is synchronous,
    // so viewing it without a copy is enough.
    return forward(selector, Arguments(args.begin(), args.size()));
}

bool DistantObject::respondsToSelector(std::string_view selector) const
{
    Message query;
    query.kind = Message::Kind::Responds;
    query.selector = selector;
    std::vector<uint8_t> request = query.encode(m_limits);

    std::lock_guard guard(m_lock);
    auto reply = exchange(request);
    if (!reply || reply->kind != Message::Kind::Reply)
        return false;
    m_lastFailure.clear();
    // A reply whose value is not a Number counts as false.
    auto* answer = as<Number>(reply->value);
    return answer && answer->boolValue();
}

// m_ownerPid is set last: isValid and hostProcessIdentifier read without the lock, and once they
// see this process as owner the host's pid is already in place.
void DistantObject::adopt(FileDescriptor socket, pid_t hostPid) const
{
    m_socket = std::move(socket);
    m_hostPid = hostPid;
    m_ownerPid = ::getpid();
}

// Call with m_lock held. A socket opened by process 100 and used in its child 101 is inherited: it
// is dropped and replaced, by name or by path. A socket that is merely closed is replaced only for
// a proxy found by name; one connected by path then stays unreachable.
bool DistantObject::ensureConnected() const
{
    bool inherited = m_socket.isOpen() && m_ownerPid != ::getpid();
    if (inherited) {
        // Forked since it connected: the socket and whatever was read from
        // it belong to the parent. Closing this process's copy of the
        // descriptor leaves the parent's connection as it is.
        m_socket.reset();
        m_ownerPid = 0;
        m_hostPid = 0;
        m_reader = FrameReader(m_limits.maxMessageBytes);
    }
    if (m_socket.isOpen())
        return true;
    std::optional<Endpoint> found;
    if (m_byName)
        found = findEndpoint(m_name);
    else if (inherited)
        found = connectEndpoint(m_directory, m_fileName);
    if (!found)
        return false;
    adopt(std::move(found->socket), found->pid);
    return true;
}

// The reader is replaced too, because half a frame left from the old connection would be read as
// the start of the next answer.
void DistantObject::lose(std::string why) const
{
    m_socket.reset();
    m_ownerPid = 0;
    m_hostPid = 0;
    m_lastFailure = std::move(why);
    m_reader = FrameReader(m_limits.maxMessageBytes);
}

// Call with m_lock held, since request and reply are matched by order alone. On nullopt
// m_lastFailure has been set.
std::optional<Message> DistantObject::exchange(const std::vector<uint8_t>& request) const
{
    if (!ensureConnected()) {
        m_lastFailure = "the host cannot be reached";
        return std::nullopt;
    }
    if (auto sent = System::sendAll(m_socket.get(), request.data(), request.size()); !sent) {
        lose("the host went away (" + sent.error().describe() + ")");
        return std::nullopt;
    }
    FrameReader& reader = m_reader;
    // The reader is empty on entry: each success below ends with that check and each failure
    // resets it. A frame may come in pieces, say 60 bytes and then 40, so receiving goes on until
    // the reader has a whole one or finds it too large.
    while (reader.status() == FrameReader::Status::NeedMore) {
        auto space = reader.space();
        auto got = System::receive(m_socket.get(), space.data(), space.size(), true);
        if (!got) {
            lose("the host went away (" + got.error().describe() + ")");
            return std::nullopt;
        }
        // Zero bytes means that the host closed its end, so waiting longer would bring nothing.
        if (got.value() == 0) {
            lose("the host went away before answering");
            return std::nullopt;
        }
        reader.commit(got.value());
    }
    // The rest of such a frame is still unread and the start of the next one unknown, so the
    // connection cannot be used again.
    if (reader.status() == FrameReader::Status::TooLarge) {
        lose("the host's answer exceeds the size limit");
        return std::nullopt;
    }
    std::string error;
    auto reply = Message::decode(reader.body(), error, m_limits);
    if (!reply || (reply->kind != Message::Kind::Reply && reply->kind != Message::Kind::Failure)) {
        lose("the host's answer is malformed" + (error.empty() ? std::string() : ": " + error));
        return std::nullopt;
    }
    reader.consume();
    // Bytes left over would be taken for the answer to the next call, and every later reply would
    // then be off by one.
    if (!reader.isEmpty()) {
        lose("the host sent more than its answer");
        return std::nullopt;
    }
    return reply;
}

bool DistantObject::isValid() const
{
    // Without the lock: a forked child must not wait for a call of its
    // parent's that never ends there.
    return m_ownerPid == ::getpid();
}

// Waits for an exchange in progress, which can last as long as the host takes to answer. The name
// is kept, so a later call can connect again.
void DistantObject::invalidate()
{
    std::lock_guard guard(m_lock);
    m_socket.reset();
    m_ownerPid = 0;
    m_hostPid = 0;
    m_reader = FrameReader(m_limits.maxMessageBytes);
}

pid_t DistantObject::hostProcessIdentifier() const
{
    // After a fork m_ownerPid still holds the parent's pid, so the child gets 0 until it has
    // connected for itself.
    return m_ownerPid == ::getpid() ? m_hostPid.load() : 0;
}

std::string DistantObject::lastFailure() const
{
    std::lock_guard guard(m_lock);
    return m_lastFailure;
}

} // namespace platform
