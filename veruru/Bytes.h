/*
 * Each function copies four bytes with memcpy, which needs no alignment, and swaps them only where
 * the host's order differs from the one named, a choice made at compile time.
 */
#pragma once
// Word access on unaligned bytes, in either byte order.

#include <bit>
#include <cstdint>
#include <cstring>

namespace Veruru {

inline uint32_t loadBE32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    // Bytes 12 34 56 78 load as 0x78563412 on a little-endian host; the swap gives 0x12345678.
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap32(v);
    return v;
}

inline void storeBE32(uint8_t* p, uint32_t v)
{
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

inline uint32_t loadLE32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap32(v);
    return v;
}

inline void storeLE32(uint8_t* p, uint32_t v)
{
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

} // namespace Veruru
