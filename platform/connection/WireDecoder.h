#pragma once
// WireDecoder: reads values of the typed encoding (WireFormat.h) from a
// message body, within the limits given. Every reader throws WireError on
// malformed, truncated or oversized input; nothing it reads can make it
// allocate more than the input and the object limit allow.

#include "platform/connection/WireFormat.h"
#include "platform/core/Object.h"

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform::ipc {

class WireError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class WireDecoder {
public:
    WireDecoder(std::span<const uint8_t> bytes, const WireLimits& limits = {})
        : m_bytes(bytes)
        , m_limits(limits)
    {
    }

    uint8_t readByte();
    uint64_t readVarint();
    unsigned __int128 readVarint128();
    std::string_view readBytes(size_t length);
    // A varint length and that many bytes.
    std::string_view readText();
    double readDouble();
    // none for the None tag.
    Ref<Object> readValue();

    size_t remaining() const { return m_bytes.size() - m_pos; }
    bool atEnd() const { return m_pos == m_bytes.size(); }
    // Counts n more objects against the message's object limit; throws when
    // they would pass it. Collections count their elements themselves.
    void countObjects(uint64_t n);

private:
    Ref<Object> readValue(size_t depth);
    Ref<Object> readNumber(uint8_t tag);
    Ref<Object> readCollection(uint8_t tag, size_t depth);

    std::span<const uint8_t> m_bytes;
    WireLimits m_limits; // a copy: the default argument is a temporary
    size_t m_pos = 0;
    size_t m_objects = 0;
};

} // namespace platform::ipc
