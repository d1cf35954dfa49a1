/*
 * Tests the XTEA block cipher on two levels. The one-block functions are compared with stored
 * vectors, in their byte form and in their word form. The multi-block kernels are then compared
 * with the one-block byte function, so a kernel is only as right as the first test shows that
 * function to be.
 */
#include "veruru/XTEABlocks.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {
#include "data/vectors.inc"
}

using namespace VeruruTest;

TEST(XTEA, KnownBlocksInBytesAndInWords)
{
    const std::vector<uint8_t> key = unhex(VectorKeyHex);
    // The same key as VectorKeyHex, read as four big-endian words; the two have to be changed
    // together.
    const uint32_t k[4] = { 0x0F1E2D3Cu, 0x4B5A6978u, 0x8796A5B4u, 0xC3D2E1F0u };
    for (const auto& v : BlockVectors) {
        const std::vector<uint8_t> plain = unhex(v.plain), cipher = unhex(v.cipher);
        uint8_t out[8], back[8];
        Veruru::encipher(plain.data(), out, key.data());
        EXPECT_EQ(std::vector<uint8_t>(out, out + 8), cipher) << v.plain;
        Veruru::decipher(out, back, key.data());
        EXPECT_EQ(std::vector<uint8_t>(back, back + 8), plain);

        // The word forms take host-order words: big-endian reading is the caller's.
        const uint32_t words[2] = { uint32_t(plain[0]) << 24 | plain[1] << 16 | plain[2] << 8 | plain[3],
            uint32_t(plain[4]) << 24 | plain[5] << 16 | plain[6] << 8 | plain[7] };
        uint32_t w[2], r[2];
        Veruru::_encipher(words, w, k);
        EXPECT_EQ(w[0], uint32_t(cipher[0]) << 24 | cipher[1] << 16 | cipher[2] << 8 | cipher[3]);
        Veruru::_decipher(w, r, k);
        EXPECT_EQ(r[0], words[0]);
        EXPECT_EQ(r[1], words[1]);
    }
}

// Every kernel the processor runs gives the one-block answer for every
// count of blocks around its step sizes, out of place and in place.
TEST(XTEA, EveryKernelMatchesTheOneBlockCipher)
{
    const std::vector<uint8_t> key = pattern(16, 5);
    const Veruru::XTEASchedule schedule(key.data());
    for (Veruru::XTEAKernel kernel : Veruru::availableXTEAKernels()) {
        // Counts just below, at and above 4, 8 and 32 make a kernel finish with leftover blocks:
        // 33 is 32 and one more. With 0 it must write nothing.
        for (size_t blocks : { 0, 1, 3, 4, 7, 8, 9, 31, 32, 33, 65, 100 }) {
            const std::vector<uint8_t> plain = pattern(8 * blocks, unsigned(blocks));
            std::vector<uint8_t> expected(plain.size());
            for (size_t b = 0; b < blocks; ++b)
                Veruru::encipher(&plain[8 * b], &expected[8 * b], key.data());
            std::vector<uint8_t> out(plain.size());
            Veruru::encipherBlocks(kernel, schedule, plain.data(), out.data(), blocks);
            EXPECT_EQ(out, expected) << Veruru::xteaKernelName(kernel) << " " << blocks;
            // Source and target are the same buffer, so a kernel must load its blocks before it
            // stores over them.
            Veruru::decipherBlocks(kernel, schedule, out.data(), out.data(), blocks);
            EXPECT_EQ(out, plain) << Veruru::xteaKernelName(kernel) << " " << blocks;
        }
    }
}
