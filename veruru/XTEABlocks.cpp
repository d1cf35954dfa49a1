/*
 * Applies XTEA to runs of independent blocks through one of three kernels that must give identical
 * bytes. The public functions go through run, which picks the kernel; each SIMD kernel handles
 * whole steps and passes its remainder to the next narrower one, ending in scalarBlocks. All read
 * the round values from an XTEASchedule, forwards to encipher and backwards to decipher. Each step
 * is loaded completely before it is stored, which is what allows in and out to be the same buffer;
 * an out that overlaps in at another offset could overwrite blocks not yet read.
 */
#include "veruru/XTEABlocks.h"

#include "veruru/Bytes.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VERURU_X86 1
#endif

namespace Veruru {

namespace {

// The argument is expanded three times, so it must be free of side effects.
#define XTEA_F(v) ((((v) << 4) ^ ((v) >> 5)) + (v))

// Four independent chains per step keep the scalar pipes busy.
void scalarBlocks(bool encrypt, const uint32_t* rk, const uint8_t* in, uint8_t* out, size_t blocks)
{
    constexpr size_t Lanes = 4;
    // Takes groups of four and leaves 0 to 3 blocks for the loop below: 11 blocks make two groups
    // and three single blocks.
    for (; blocks >= Lanes; blocks -= Lanes, in += 8 * Lanes, out += 8 * Lanes) {
        uint32_t y[Lanes], z[Lanes];
        for (size_t j = 0; j < Lanes; ++j) {
            y[j] = loadBE32(in + 8 * j);
            z[j] = loadBE32(in + 8 * j + 4);
        }
        if (encrypt) {
            for (int r = 0; r < 2 * XTEACycles; r += 2) {
                // All y lanes are finished before any z lane, because each z needs the new y of
                // its own block.
                for (size_t j = 0; j < Lanes; ++j)
                    y[j] += XTEA_F(z[j]) ^ rk[r];
                for (size_t j = 0; j < Lanes; ++j)
                    z[j] += XTEA_F(y[j]) ^ rk[r + 1];
            }
        } else {
            // Starts at r = 62, the last pair of round values, and takes z back before y, the
            // reverse of the enciphering order.
            for (int r = 2 * XTEACycles - 2; r >= 0; r -= 2) {
                for (size_t j = 0; j < Lanes; ++j)
                    z[j] -= XTEA_F(y[j]) ^ rk[r + 1];
                for (size_t j = 0; j < Lanes; ++j)
                    y[j] -= XTEA_F(z[j]) ^ rk[r];
            }
        }
        for (size_t j = 0; j < Lanes; ++j) {
            storeBE32(out + 8 * j, y[j]);
            storeBE32(out + 8 * j + 4, z[j]);
        }
    }
    // Same rounds for the blocks that do not fill a group; with blocks at 0 nothing is read or
    // written.
    for (; blocks; --blocks, in += 8, out += 8) {
        uint32_t y = loadBE32(in), z = loadBE32(in + 4);
        if (encrypt) {
            for (int r = 0; r < 2 * XTEACycles; r += 2) {
                y += XTEA_F(z) ^ rk[r];
                z += XTEA_F(y) ^ rk[r + 1];
            }
        } else {
            for (int r = 2 * XTEACycles - 2; r >= 0; r -= 2) {
                z -= XTEA_F(y) ^ rk[r + 1];
                y -= XTEA_F(z) ^ rk[r];
            }
        }
        storeBE32(out, y);
        storeBE32(out + 4, z);
    }
}

#ifdef VERURU_X86

// SSE2: four blocks per register, two registers' worth (8 blocks) per step.
// Two loaded registers hold blocks as (left, right) word pairs; a shuffle
// gathers the left words of four blocks into one register and the right
// words into another, and the matching unpacks put them back.

__attribute__((target("sse2"))) inline __m128i bswap32SSE2(__m128i x)
{
    // Together with the next line this reverses the bytes of each word, as SSE2 has no byte
    // shuffle: 0x11223344 becomes 0x33441122 here and 0x44332211 after the shifts.
    x = _mm_shufflelo_epi16(_mm_shufflehi_epi16(x, 0xB1), 0xB1); // swap the 16-bit halves
    return _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
}

// The vector form of XTEA_F on four words; it has to match the macro exactly, since the remainder
// of the same buffer goes through scalarBlocks.
__attribute__((target("sse2"))) inline __m128i fSSE2(__m128i v)
{
    return _mm_add_epi32(_mm_xor_si128(_mm_slli_epi32(v, 4), _mm_srli_epi32(v, 5)), v);
}

__attribute__((target("sse2"))) void sse2Blocks(bool encrypt, const uint32_t* rk, const uint8_t* in, uint8_t* out, size_t blocks)
{
    constexpr size_t Step = 8;
    for (; blocks >= Step; blocks -= Step, in += 8 * Step, out += 8 * Step) {
        __m128i y[2], z[2];
        for (int s = 0; s < 2; ++s) {
            // With L and R for the words of a block, a holds L0 R0 L1 R1 and b holds L2 R2 L3 R3;
            // the shuffles make y = L0 L1 L2 L3 and z = R0 R1 R2 R3.
            __m128 a = _mm_castsi128_ps(bswap32SSE2(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32 * s))));
            __m128 b = _mm_castsi128_ps(bswap32SSE2(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32 * s + 16))));
            y[s] = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
            z[s] = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
        }
        if (encrypt) {
            for (int r = 0; r < 2 * XTEACycles; r += 2) {
                const __m128i k0 = _mm_set1_epi32(int(rk[r])), k1 = _mm_set1_epi32(int(rk[r + 1]));
                // Both y registers are updated from the old z before either z changes; the two
                // sets do not depend on each other.
                y[0] = _mm_add_epi32(y[0], _mm_xor_si128(fSSE2(z[0]), k0));
                y[1] = _mm_add_epi32(y[1], _mm_xor_si128(fSSE2(z[1]), k0));
                z[0] = _mm_add_epi32(z[0], _mm_xor_si128(fSSE2(y[0]), k1));
                z[1] = _mm_add_epi32(z[1], _mm_xor_si128(fSSE2(y[1]), k1));
            }
        } else {
            for (int r = 2 * XTEACycles - 2; r >= 0; r -= 2) {
                const __m128i k0 = _mm_set1_epi32(int(rk[r])), k1 = _mm_set1_epi32(int(rk[r + 1]));
                z[0] = _mm_sub_epi32(z[0], _mm_xor_si128(fSSE2(y[0]), k1));
                z[1] = _mm_sub_epi32(z[1], _mm_xor_si128(fSSE2(y[1]), k1));
                y[0] = _mm_sub_epi32(y[0], _mm_xor_si128(fSSE2(z[0]), k0));
                y[1] = _mm_sub_epi32(y[1], _mm_xor_si128(fSSE2(z[1]), k0));
            }
        }
        for (int s = 0; s < 2; ++s) {
            __m128 yy = _mm_castsi128_ps(y[s]), zz = _mm_castsi128_ps(z[s]);
            // unpacklo yields L0 R0 L1 R1 and unpackhi L2 R2 L3 R3, so the blocks return to their
            // original order, and the second swap restores big-endian bytes.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32 * s), bswap32SSE2(_mm_castps_si128(_mm_unpacklo_ps(yy, zz))));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32 * s + 16), bswap32SSE2(_mm_castps_si128(_mm_unpackhi_ps(yy, zz))));
        }
    }
    // At most 7 blocks are left; in, out and blocks have already been advanced past the full
    // steps.
    scalarBlocks(encrypt, rk, in, out, blocks);
}

// AVX2: eight blocks per register, four registers' worth (32 blocks) per
// step, enough independent work to cover the latency of each round.

__attribute__((target("avx2"))) inline __m256i fAVX2(__m256i v)
{
    return _mm256_add_epi32(_mm256_xor_si256(_mm256_slli_epi32(v, 4), _mm256_srli_epi32(v, 5)), v);
}

__attribute__((target("avx2"))) void avx2Blocks(bool encrypt, const uint32_t* rk, const uint8_t* in, uint8_t* out, size_t blocks)
{
    constexpr int Sets = 4;
    constexpr size_t Step = 8 * Sets;
    // Reverses the bytes of each word. The byte shuffle works inside each 128-bit half, so the
    // indices 0 to 15 appear twice. Applying it again undoes it, so one mask serves both loading
    // and storing.
    const __m256i swap = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15,
        14, 13, 12);
    for (; blocks >= Step; blocks -= Step, in += 8 * Step, out += 8 * Step) {
        __m256i y[Sets], z[Sets];
        for (int s = 0; s < Sets; ++s) {
            __m256 a = _mm256_castsi256_ps(_mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 64 * s)), swap));
            __m256 b = _mm256_castsi256_ps(_mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 64 * s + 32)), swap));
            // The shuffle also stays inside 128-bit halves, so y holds L0 L1 L4 L5 | L2 L3 L6 L7,
            // not block order. That is harmless because z has the same arrangement and the unpacks
            // below work in the same halves, giving back blocks 0 to 3 and then 4 to 7.
            y[s] = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
            z[s] = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
        }
        if (encrypt) {
            for (int r = 0; r < 2 * XTEACycles; r += 2) {
                const __m256i k0 = _mm256_set1_epi32(int(rk[r])), k1 = _mm256_set1_epi32(int(rk[r + 1]));
                for (int s = 0; s < Sets; ++s)
                    y[s] = _mm256_add_epi32(y[s], _mm256_xor_si256(fAVX2(z[s]), k0));
                for (int s = 0; s < Sets; ++s)
                    z[s] = _mm256_add_epi32(z[s], _mm256_xor_si256(fAVX2(y[s]), k1));
            }
        } else {
            for (int r = 2 * XTEACycles - 2; r >= 0; r -= 2) {
                const __m256i k0 = _mm256_set1_epi32(int(rk[r])), k1 = _mm256_set1_epi32(int(rk[r + 1]));
                for (int s = 0; s < Sets; ++s)
                    z[s] = _mm256_sub_epi32(z[s], _mm256_xor_si256(fAVX2(y[s]), k1));
                for (int s = 0; s < Sets; ++s)
                    y[s] = _mm256_sub_epi32(y[s], _mm256_xor_si256(fAVX2(z[s]), k0));
            }
        }
        for (int s = 0; s < Sets; ++s) {
            __m256 yy = _mm256_castsi256_ps(y[s]), zz = _mm256_castsi256_ps(z[s]);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 64 * s), _mm256_shuffle_epi8(_mm256_castps_si256(_mm256_unpacklo_ps(yy, zz)), swap));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 64 * s + 32), _mm256_shuffle_epi8(_mm256_castps_si256(_mm256_unpackhi_ps(yy, zz)), swap));
        }
    }
    // Up to 31 blocks remain: of 45, 32 are done here, 8 by the SSE2 step and 5 by the scalar
    // code.
    sse2Blocks(encrypt, rk, in, out, blocks);
}

#endif

#undef XTEA_F

// Does not check the processor: a SIMD kernel must be one that availableXTEAKernels lists, or its
// instructions may fault.
void run(XTEAKernel kernel, bool encrypt, const XTEASchedule& schedule, const uint8_t* in, uint8_t* out, size_t blocks)
{
    switch (kernel) {
#ifdef VERURU_X86
    case XTEAKernel::AVX2:
        return avx2Blocks(encrypt, schedule.round, in, out, blocks);
    case XTEAKernel::SSE2:
        return sse2Blocks(encrypt, schedule.round, in, out, blocks);
#endif
    // Takes Scalar, and on processors other than x86 the SIMD names too, so every kernel value has
    // an implementation there.
    default:
        return scalarBlocks(encrypt, schedule.round, in, out, blocks);
    }
}

} // namespace

// Ordered from slowest to fastest, which bestXTEAKernel relies on when it takes the last entry.
// Scalar is always present, so the list is never empty.
std::vector<XTEAKernel> availableXTEAKernels()
{
    std::vector<XTEAKernel> kernels { XTEAKernel::Scalar };
#ifdef VERURU_X86
    // Fills in the processor data that __builtin_cpu_supports reads, which matters if this runs
    // early, during static initialization.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse2"))
        kernels.push_back(XTEAKernel::SSE2);
    if (__builtin_cpu_supports("avx2"))
        kernels.push_back(XTEAKernel::AVX2);
#endif
    return kernels;
}

XTEAKernel bestXTEAKernel()
{
    // A local static is initialized once even when several threads make the first call together.
    static const XTEAKernel best = availableXTEAKernels().back();
    return best;
}

const char* xteaKernelName(XTEAKernel kernel)
{
    switch (kernel) {
    case XTEAKernel::AVX2:
        return "avx2";
    case XTEAKernel::SSE2:
        return "sse2";
    default:
        return "scalar";
    }
}

void encipherBlocks(XTEAKernel kernel, const XTEASchedule& schedule, const uint8_t* in, uint8_t* out, size_t blocks)
{
    run(kernel, true, schedule, in, out, blocks);
}

void decipherBlocks(XTEAKernel kernel, const XTEASchedule& schedule, const uint8_t* in, uint8_t* out, size_t blocks)
{
    run(kernel, false, schedule, in, out, blocks);
}

void encipherBlocks(const XTEASchedule& schedule, const uint8_t* in, uint8_t* out, size_t blocks)
{
    run(bestXTEAKernel(), true, schedule, in, out, blocks);
}

void decipherBlocks(const XTEASchedule& schedule, const uint8_t* in, uint8_t* out, size_t blocks)
{
    run(bestXTEAKernel(), false, schedule, in, out, blocks);
}

} // namespace Veruru
