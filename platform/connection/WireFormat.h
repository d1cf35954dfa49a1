#pragma once
// The typed encoding of object values on a connection.
//
// A value is one tag byte followed by its payload. Lengths and counts are
// unsigned LEB128 varints (at most 10 bytes, no overlong forms); integers of
// signed type codes are zigzag varints, of unsigned codes plain varints, and
// floating-point numbers and dates the 8 bytes of their IEEE double, little
// endian. Strings travel as UTF-8 unless they hold lone surrogates, which only
// UTF-16 keeps, so every string round-trips exactly.
//
// A message is a 4-byte little-endian length followed by that many bytes: one
// kind byte and the kind's fields (Message.h).

#include <cstddef>
#include <cstdint>

namespace platform::ipc {

enum class WireTag : uint8_t {
    None = 0x00, // the absent object; only outside collections
    Null = 0x01,
    True = 0x02,
    False = 0x03,
    Integer = 0x04, // type code byte, varint
    Real = 0x05, // type code byte ('f' or 'd'), 8 bytes
    StringUTF8 = 0x06, // varint byte count, bytes
    StringUTF16 = 0x07, // varint unit count, 2 bytes per unit (little endian)
    Data = 0x08, // varint byte count, bytes
    Date = 0x09, // 8 bytes: seconds since the reference date
    Array = 0x0a, // varint count, values
    Dictionary = 0x0b, // varint count, key and value pairs
    Decimal = 0x0c, // flags (1 negative, 2 not-a-number), exponent as a signed byte, varint mantissa (< 10^38)
};

struct WireLimits {
    size_t maxMessageBytes = size_t(64) << 20;
    size_t maxDepth = 256; // as deep as the bridges convert script values
    size_t maxObjects = size_t(1) << 21; // per message: bounds the memory a small message can claim
};

} // namespace platform::ipc
