/*
 * Computes the MD5 digest of a byte stream handed over in pieces of any size. md5_append counts
 * the bytes and feeds whole 64-byte blocks to compress, holding back at most 63 bytes in the
 * state's buffer; md5_finish pads that remainder, adds the message length and writes out the four
 * state words. A state must be initialised before its first append. Finishing alters it, so it has
 * to be initialised again before the next message.
 */
#include "veruru/MD5.h"

#include "veruru/Bytes.h"

#include <bit>
#include <cstring>

namespace Veruru {

namespace {

// The four rounds' steps. The message word and the constant are added to a
// first, off the dependency chain through b. F is written with one fewer
// operation than the RFC's form; G as two disjoint masks added separately,
// so both halves are computed in parallel with the previous step.
#define MD5_F(a, b, c, d, x, s, t)                \
    a += (x) + (t) + ((((c) ^ (d)) & (b)) ^ (d)); \
    a = std::rotl(a, s) + (b);
// For each bit, d selects either c or b, so the two masks never share a 1 and adding them one
// after the other gives the same sum as adding their OR.
#define MD5_G(a, b, c, d, x, s, t)                      \
    a += (x) + (t) + ((~(d)) & (c));                    \
    a += ((d) & (b));                                   \
    a = std::rotl(a, s) + (b);
#define MD5_H(a, b, c, d, x, s, t)          \
    a += (x) + (t) + ((b) ^ (c) ^ (d));     \
    a = std::rotl(a, s) + (b);
#define MD5_I(a, b, c, d, x, s, t)          \
    a += (x) + (t) + ((c) ^ ((b) | ~(d)));  \
    a = std::rotl(a, s) + (b);

// Runs the compression function over count whole 64-byte blocks.
void compress(uint32_t abcd[4], const uint8_t* p, size_t count)
{
    // count may be 0: the loop is skipped and the words are stored back unchanged. md5_append
    // relies on this when less than a block is left.
    uint32_t a = abcd[0], b = abcd[1], c = abcd[2], d = abcd[3];
    for (; count; --count, p += 64) {
        uint32_t x[16];
        for (int i = 0; i < 16; ++i)
            x[i] = loadLE32(p + 4 * i);
        // The words as they stood before this block, added back after the 64 steps. Without that
        // addition the steps could be run backwards from the result.
        const uint32_t aa = a, bb = b, cc = c, dd = d;

        // Each step rewrites one word. The arguments rotate from step to step, (a, b, c, d) then
        // (d, a, b, c), so no values move between variables, and after four steps the order is
        // back where it began.
        MD5_F(a, b, c, d, x[0], 7, 0xd76aa478u) MD5_F(d, a, b, c, x[1], 12, 0xe8c7b756u)
        MD5_F(c, d, a, b, x[2], 17, 0x242070dbu) MD5_F(b, c, d, a, x[3], 22, 0xc1bdceeeu)
        MD5_F(a, b, c, d, x[4], 7, 0xf57c0fafu) MD5_F(d, a, b, c, x[5], 12, 0x4787c62au)
        MD5_F(c, d, a, b, x[6], 17, 0xa8304613u) MD5_F(b, c, d, a, x[7], 22, 0xfd469501u)
        MD5_F(a, b, c, d, x[8], 7, 0x698098d8u) MD5_F(d, a, b, c, x[9], 12, 0x8b44f7afu)
        MD5_F(c, d, a, b, x[10], 17, 0xffff5bb1u) MD5_F(b, c, d, a, x[11], 22, 0x895cd7beu)
        MD5_F(a, b, c, d, x[12], 7, 0x6b901122u) MD5_F(d, a, b, c, x[13], 12, 0xfd987193u)
        MD5_F(c, d, a, b, x[14], 17, 0xa679438eu) MD5_F(b, c, d, a, x[15], 22, 0x49b40821u)

        MD5_G(a, b, c, d, x[1], 5, 0xf61e2562u) MD5_G(d, a, b, c, x[6], 9, 0xc040b340u)
        MD5_G(c, d, a, b, x[11], 14, 0x265e5a51u) MD5_G(b, c, d, a, x[0], 20, 0xe9b6c7aau)
        MD5_G(a, b, c, d, x[5], 5, 0xd62f105du) MD5_G(d, a, b, c, x[10], 9, 0x02441453u)
        MD5_G(c, d, a, b, x[15], 14, 0xd8a1e681u) MD5_G(b, c, d, a, x[4], 20, 0xe7d3fbc8u)
        MD5_G(a, b, c, d, x[9], 5, 0x21e1cde6u) MD5_G(d, a, b, c, x[14], 9, 0xc33707d6u)
        MD5_G(c, d, a, b, x[3], 14, 0xf4d50d87u) MD5_G(b, c, d, a, x[8], 20, 0x455a14edu)
        MD5_G(a, b, c, d, x[13], 5, 0xa9e3e905u) MD5_G(d, a, b, c, x[2], 9, 0xfcefa3f8u)
        MD5_G(c, d, a, b, x[7], 14, 0x676f02d9u) MD5_G(b, c, d, a, x[12], 20, 0x8d2a4c8au)

        MD5_H(a, b, c, d, x[5], 4, 0xfffa3942u) MD5_H(d, a, b, c, x[8], 11, 0x8771f681u)
        MD5_H(c, d, a, b, x[11], 16, 0x6d9d6122u) MD5_H(b, c, d, a, x[14], 23, 0xfde5380cu)
        MD5_H(a, b, c, d, x[1], 4, 0xa4beea44u) MD5_H(d, a, b, c, x[4], 11, 0x4bdecfa9u)
        MD5_H(c, d, a, b, x[7], 16, 0xf6bb4b60u) MD5_H(b, c, d, a, x[10], 23, 0xbebfbc70u)
        MD5_H(a, b, c, d, x[13], 4, 0x289b7ec6u) MD5_H(d, a, b, c, x[0], 11, 0xeaa127fau)
        MD5_H(c, d, a, b, x[3], 16, 0xd4ef3085u) MD5_H(b, c, d, a, x[6], 23, 0x04881d05u)
        MD5_H(a, b, c, d, x[9], 4, 0xd9d4d039u) MD5_H(d, a, b, c, x[12], 11, 0xe6db99e5u)
        MD5_H(c, d, a, b, x[15], 16, 0x1fa27cf8u) MD5_H(b, c, d, a, x[2], 23, 0xc4ac5665u)

        MD5_I(a, b, c, d, x[0], 6, 0xf4292244u) MD5_I(d, a, b, c, x[7], 10, 0x432aff97u)
        MD5_I(c, d, a, b, x[14], 15, 0xab9423a7u) MD5_I(b, c, d, a, x[5], 21, 0xfc93a039u)
        MD5_I(a, b, c, d, x[12], 6, 0x655b59c3u) MD5_I(d, a, b, c, x[3], 10, 0x8f0ccc92u)
        MD5_I(c, d, a, b, x[10], 15, 0xffeff47du) MD5_I(b, c, d, a, x[1], 21, 0x85845dd1u)
        MD5_I(a, b, c, d, x[8], 6, 0x6fa87e4fu) MD5_I(d, a, b, c, x[15], 10, 0xfe2ce6e0u)
        MD5_I(c, d, a, b, x[6], 15, 0xa3014314u) MD5_I(b, c, d, a, x[13], 21, 0x4e0811a1u)
        MD5_I(a, b, c, d, x[4], 6, 0xf7537e82u) MD5_I(d, a, b, c, x[11], 10, 0xbd3af235u)
        MD5_I(c, d, a, b, x[2], 15, 0x2ad7d2bbu) MD5_I(b, c, d, a, x[9], 21, 0xeb86d391u)

        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }
    abcd[0] = a;
    abcd[1] = b;
    abcd[2] = c;
    abcd[3] = d;
}

#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I

} // namespace

void md5_init(md5_state_t* state)
{
    // The starting words fixed by RFC 1321. m_buffer is left unset because m_count tells how many
    // of its bytes are valid, and 0 means none.
    state->m_abcd[0] = 0x67452301u;
    state->m_abcd[1] = 0xefcdab89u;
    state->m_abcd[2] = 0x98badcfeu;
    state->m_abcd[3] = 0x10325476u;
    state->m_count = 0;
}

void md5_append(md5_state_t* state, const uint8_t* bytes, size_t count)
{
    // An empty span may carry a null pointer, which must not reach memcpy even with a length of 0.
    if (!count)
        return;
    // The fill level of m_buffer is not stored but derived from m_count, so it has to be taken
    // before the count is raised. After 100 bytes, 36 are waiting; appending 50 more uses 28 to
    // complete the block and leaves 22.
    size_t used = size_t(state->m_count % 64);
    state->m_count += count;
    if (used) {
        size_t take = std::min(count, 64 - used);
        std::memcpy(state->m_buffer + used, bytes, take);
        bytes += take;
        count -= take;
        // Still short of a block: the bytes stay buffered for the next append or for md5_finish.
        if (used + take < 64)
            return;
        compress(state->m_abcd, state->m_buffer, 1);
    }
    // Whole blocks straight from the caller's bytes, with no copy.
    compress(state->m_abcd, bytes, count / 64);
    bytes += count / 64 * 64;
    count %= 64;
    // The tail goes to the start of the buffer, which is free by now: a partial block was either
    // absent or has just been compressed.
    if (count)
        std::memcpy(state->m_buffer, bytes, count);
}

void md5_finish(md5_state_t* state, uint8_t digest[MD5DigestLength])
{
    // Computed before padding, which is not part of the message length. The product wraps modulo
    // 2^64, as RFC 1321 prescribes.
    const uint64_t bits = state->m_count * 8;
    size_t used = size_t(state->m_count % 64);
    // The marker byte has room, since at most 63 bytes are waiting.
    state->m_buffer[used++] = 0x80;
    // The length must fill the last 8 bytes of a block. With 60 bytes waiting, used is now 61, so
    // this block is zero-filled and compressed and the length goes into a second one. With 55
    // waiting, used is 56 and one block is enough.
    if (used > 56) {
        std::memset(state->m_buffer + used, 0, 64 - used);
        compress(state->m_abcd, state->m_buffer, 1);
        used = 0;
    }
    std::memset(state->m_buffer + used, 0, 56 - used);
    // The bit count goes in low byte first: a 3-byte message stores 24 at index 56 and zeros in
    // the seven bytes after it.
    for (int i = 0; i < 8; ++i)
        state->m_buffer[56 + i] = uint8_t(bits >> (8 * i));
    compress(state->m_abcd, state->m_buffer, 1);
    for (int i = 0; i < 4; ++i)
        storeLE32(digest + 4 * i, state->m_abcd[i]);
}

void md5(std::span<const uint8_t> bytes, uint8_t digest[MD5DigestLength])
{
    md5_state_t state;
    md5_init(&state);
    md5_append(&state, bytes.data(), bytes.size());
    md5_finish(&state, digest);
}

} // namespace Veruru
