#pragma once
// The RFC 1321 message digest, incrementally: md5_init, then md5_append any
// number of times, then md5_finish. The state belongs to the caller and is
// opaque: its members are nobody's business but MD5.cpp's.

#include <cstddef>
#include <cstdint>
#include <span>

namespace Veruru {

struct md5_state_t {
    uint32_t m_abcd[4];
    uint64_t m_count;     // bytes appended so far
    uint8_t m_buffer[64]; // a partial block waiting for more bytes
};

inline constexpr size_t MD5DigestLength = 16;

void md5_init(md5_state_t* state);
void md5_append(md5_state_t* state, const uint8_t* bytes, size_t count);
void md5_finish(md5_state_t* state, uint8_t digest[MD5DigestLength]);

// The digest of bytes in one call.
void md5(std::span<const uint8_t> bytes, uint8_t digest[MD5DigestLength]);

} // namespace Veruru
