#pragma once
// DistantObject: a client's proxy for a host's root object. Every operation
// is one synchronous exchange: the caller waits as long as the host takes
// (a panel waits for a person) and gets the host's result: none, an object,
// or a flag or integer as a Number.
//
// When the host goes away mid-call the call returns none and the proxy
// becomes invalid; a proxy that was found by name looks the host up again at
// its next call, so a caller that keeps one proxy for good (as the bridges
// do) reaches a host started later. A proxy never raises SIGPIPE and never
// waits for a host that is gone.
//
// A connection belongs to the process that made it. A forked child that
// uses an inherited proxy connects afresh (by name, or to the same socket)
// at its first call: it closes only its own copy of the inherited socket and
// sends nothing on it, so parent and child each get their own answers.
//
// perform and respondsToSelector forward too, so a dynamic caller holding a
// plain Object reaches the host; forward is the explicit form.

#include "platform/connection/FileDescriptor.h"
#include "platform/connection/FrameReader.h"
#include "platform/connection/WireFormat.h"
#include "platform/core/Object.h"

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform {

namespace ipc {
struct Message;
}

class DistantObject : public Object {
public:
    // The nearest ancestor serving `name`, else the host registered for the
    // name alone, else none.
    static Ref<DistantObject> lookUp(const String& name);
    // The host listening at directory/fileName, or none. Such a proxy does
    // not look its host up again; in a forked child it connects to the same
    // socket once more.
    static Ref<DistantObject> connectToSocket(const std::string& directory, const std::string& fileName);

    // Sends the operation and waits for the answer. none when the host
    // answers none, when the operation failed on the host (lastFailure()
    // says why) or when the host cannot be reached. Throws
    // NSInvalidArgumentException, before anything is sent, for an argument
    // that has no wire form or a message over the size limit (64 MiB).
    Ref<Object> forward(std::string_view selector, Arguments args = {});
    Ref<Object> forward(std::string_view selector, std::initializer_list<Ref<Object>> args);

    // Whether the host's root object answers the selector; false when the
    // host cannot be reached.
    bool respondsToSelector(std::string_view selector) const override;
    Ref<Object> perform(std::string_view selector, Arguments args = {}) override { return forward(selector, args); }
    Ref<Object> perform(std::string_view selector, std::initializer_list<Ref<Object>> args) { return forward(selector, args); }

    // The protocol the proxy stands for. Recorded only: every operation is
    // sent to the host, which alone knows what it answers.
    void setProtocolForProxy(std::string_view protocolName) { m_protocol = protocolName; }
    const std::string& protocolForProxy() const { return m_protocol; }

    // False once the connection was lost (until a later call reconnects),
    // and in a forked child until its own first call.
    bool isValid() const;
    // Closes the connection; a proxy found by name reconnects at its next call.
    void invalidate();
    // The host's process, 0 when not connected (in this process).
    pid_t hostProcessIdentifier() const;
    // Why the last call returned none without the host answering none; empty
    // after a call that was answered.
    std::string lastFailure() const;

    ~DistantObject() override;

private:
    DistantObject() = default;
    // The reply to `request`, or nullopt when the host could not be reached
    // or the connection broke (the proxy is then invalid).
    std::optional<ipc::Message> exchange(const std::vector<uint8_t>& request) const;
    bool ensureConnected() const;
    void adopt(ipc::FileDescriptor socket, pid_t hostPid) const;
    void lose(std::string why) const;

    // FIXME: a child forked while another thread of its parent was in a call
    // finds m_lock held for good; isValid and hostProcessIdentifier do not
    // take it, so callers that check isValid first (the bridges) take a
    // fresh proxy instead.
    mutable std::mutex m_lock; // one exchange at a time
    mutable ipc::FileDescriptor m_socket;
    // The process that connected m_socket, 0 while it is closed: read
    // without the lock.
    mutable std::atomic<pid_t> m_ownerPid { 0 };
    mutable std::atomic<pid_t> m_hostPid { 0 };
    mutable std::string m_lastFailure;
    std::u16string m_name; // empty when connected to a socket by path
    bool m_byName = false;
    std::string m_directory, m_fileName; // of a proxy connected by path
    std::string m_protocol;
    ipc::WireLimits m_limits;
    mutable ipc::FrameReader m_reader { m_limits.maxMessageBytes }; // kept: its buffer serves every call
};

} // namespace platform
