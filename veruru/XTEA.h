#pragma once
// The XTEA block cipher in its published form: 32 cycles (64 Feistel
// rounds), delta 0x9E3779B9. Words are big-endian in the byte forms, so data
// enciphered on one processor deciphers on any other.

#include <cstdint>

namespace Veruru {

inline constexpr uint32_t XTEADelta = 0x9E3779B9u;
inline constexpr int XTEACycles = 32;
inline constexpr uint32_t XTEADecipherSum = XTEADelta * XTEACycles; // 0xC6EF3720 modulo 2^32

// One block on words already in host order.
void _encipher(const uint32_t v[2], uint32_t w[2], const uint32_t k[4]);
void _decipher(const uint32_t v[2], uint32_t w[2], const uint32_t k[4]);

// One 8-byte block under a 16-byte key, big-endian words in and out.
void encipher(const uint8_t in[8], uint8_t out[8], const uint8_t key[16]);
void decipher(const uint8_t in[8], uint8_t out[8], const uint8_t key[16]);

// The 64 values "sum + key word" of the rounds, worked out once per key so
// that the block loops only add, shift and xor.
struct XTEASchedule {
    uint32_t round[2 * XTEACycles];

    explicit XTEASchedule(const uint8_t key[16]);
};

} // namespace Veruru
