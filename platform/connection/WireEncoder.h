#pragma once
// WireEncoder: appends values in the typed encoding of WireFormat.h.

#include "platform/connection/WireFormat.h"
#include "platform/core/Object.h"

#include <string_view>
#include <vector>

namespace platform::ipc {

class WireEncoder {
public:
    explicit WireEncoder(std::vector<uint8_t>& out, const WireLimits& limits = {})
        : m_out(out)
        , m_limits(limits)
    {
    }

    void writeByte(uint8_t byte) { m_out.push_back(byte); }
    void writeVarint(uint64_t value);
    void writeVarint128(unsigned __int128 value);
    void writeBytes(const void* bytes, size_t length);
    // A varint length and the bytes.
    void writeText(std::string_view text);
    void writeDouble(double value);

    // Throws NSInvalidArgumentException for an object that has no wire form
    // (anything but the value classes) or that nests deeper than the limit
    // (a mutable collection holding itself, say).
    void writeValue(const Object* value);

private:
    void writeValue(const Object* value, size_t depth);

    std::vector<uint8_t>& m_out;
    WireLimits m_limits; // a copy: the default argument is a temporary
};

} // namespace platform::ipc
