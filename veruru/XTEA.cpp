/*
 * Runs XTEA on single blocks. The byte forms load big-endian words, call the word forms and store
 * the result, while XTEASchedule tabulates the same sums for the block loops. All of them must
 * step sum alike, or one path cannot read another's output.
 */
#include "veruru/XTEA.h"

#include "veruru/Bytes.h"

namespace Veruru {

void _encipher(const uint32_t v[2], uint32_t w[2], const uint32_t k[4])
{
    uint32_t v0 = v[0], v1 = v[1], sum = 0;
    for (int i = 0; i < XTEACycles; ++i) {
        v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + k[sum & 3]);
        sum += XTEADelta;
        v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + k[(sum >> 11) & 3]);
    }
    w[0] = v0;
    w[1] = v1;
}

// Undoes _encipher backwards: v1 is restored before v0, and sum steps down between them because v0
// was mixed with the earlier value.
void _decipher(const uint32_t v[2], uint32_t w[2], const uint32_t k[4])
{
    uint32_t v0 = v[0], v1 = v[1], sum = XTEADecipherSum;
    for (int i = 0; i < XTEACycles; ++i) {
        v1 -= (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + k[(sum >> 11) & 3]);
        sum -= XTEADelta;
        v0 -= (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + k[sum & 3]);
    }
    w[0] = v0;
    w[1] = v1;
}

namespace {

void keyWords(const uint8_t key[16], uint32_t k[4])
{
    for (int i = 0; i < 4; ++i)
        k[i] = loadBE32(key + 4 * i);
}

} // namespace

void encipher(const uint8_t in[8], uint8_t out[8], const uint8_t key[16])
{
    uint32_t k[4], v[2] = { loadBE32(in), loadBE32(in + 4) }, w[2];
    keyWords(key, k);
    _encipher(v, w, k);
    storeBE32(out, w[0]);
    storeBE32(out + 4, w[1]);
}

void decipher(const uint8_t in[8], uint8_t out[8], const uint8_t key[16])
{
    uint32_t k[4], v[2] = { loadBE32(in), loadBE32(in + 4) }, w[2];
    keyWords(key, k);
    _decipher(v, w, k);
    storeBE32(out, w[0]);
    storeBE32(out + 4, w[1]);
}

// Even entries serve the left word, odd ones the right: round[0] is k[0], as sum starts at 0, and
// round[1] is 0x9E3779B9 + k[3], since bits 11 and 12 of that sum are both set.
XTEASchedule::XTEASchedule(const uint8_t key[16])
{
    uint32_t k[4];
    keyWords(key, k);
    uint32_t sum = 0;
    for (int i = 0; i < XTEACycles; ++i) {
        round[2 * i] = sum + k[sum & 3];
        sum += XTEADelta;
        round[2 * i + 1] = sum + k[(sum >> 11) & 3];
    }
}

} // namespace Veruru
