/*
 * Checks the encrypted frame: a 4-byte big-endian plaintext length, the plaintext, then zero
 * padding to a multiple of 8 bytes, enciphered block by block. The two helpers follow the order
 * the library needs: the key becomes a schedule, the output length is found, then a buffer of that
 * size is filled. The tests compare them with stored answers, and use the one-block cipher to look
 * inside a frame or to replace its length field.
 */
#include "veruru/Frame.h"

#include "TestSupport.h"

#include "platform/core/Exception.h"

#include <gtest/gtest.h>

namespace {
#include "data/vectors.inc"

using namespace VeruruTest;

std::vector<uint8_t> encrypt(const std::vector<uint8_t>& plain, const std::vector<uint8_t>& key)
{
    std::vector<uint8_t> out(Veruru::encryptedLength(plain.size()));
    Veruru::encryptFrame(Veruru::scheduleForKey(key), plain, out.data());
    return out;
}

std::vector<uint8_t> decrypt(const uint8_t* cipher, size_t length, const std::vector<uint8_t>& key)
{
    const Veruru::XTEASchedule schedule = Veruru::scheduleForKey(key);
    // decryptFrame is not told how long the ciphertext is, so a short input or an impossible
    // length field has to be caught here, before the output is allocated.
    std::vector<uint8_t> out(Veruru::decryptedLength(schedule, cipher, length));
    Veruru::decryptFrame(schedule, cipher, {}, out.data(), out.size());
    return out;
}

} // namespace

// The frame's bytes are those of any other implementation: the known
// answers come from an independent big-endian XTEA, so data from a
// processor of either byte order decrypts here.
TEST(Frame, KnownAnswersBothWays)
{
    const std::vector<uint8_t> key = unhex(VectorKeyHex);
    for (const auto& v : CipherVectors) {
        const std::vector<uint8_t> plain = unhex(v.plain), cipher = unhex(v.cipher);
        EXPECT_EQ(encrypt(plain, key), cipher) << plain.size() << " bytes";
        GuardedBytes guarded(cipher);
        EXPECT_EQ(decrypt(guarded.data(), guarded.size(), key), plain) << plain.size() << " bytes";
    }
}

TEST(Frame, LengthsAndPadding)
{
    const std::vector<uint8_t> key = pattern(16);
    // The length is n + 4 rounded up to a multiple of 8: 4 bytes just fill one block, 5 need a
    // second, and 13 + 4 = 17 becomes 24.
    for (auto [n, expected] : std::vector<std::pair<size_t, size_t>> { { 0, 8 }, { 4, 8 }, { 5, 16 }, { 12, 16 }, { 13, 24 } }) {
        EXPECT_EQ(Veruru::encryptedLength(n), expected);
        const std::vector<uint8_t> plain = pattern(n);
        std::vector<uint8_t> cipher = encrypt(plain, key);
        ASSERT_EQ(cipher.size(), expected);
        // The padding is zeros: decipher the last block by hand.
        uint8_t last[8];
        Veruru::decipher(&cipher[expected - 8], last, key.data());
        // Frame offsets run 4 ahead of plaintext offsets. For n = 5 the padding is frame bytes 9
        // to 15, here last[1] to last[7]; for n = 4 and 12 there is none.
        for (size_t x = n + 4; x < expected; ++x)
            EXPECT_EQ(last[x - (expected - 8)], 0) << n;
    }
}

TEST(Frame, RoundTripsEveryLengthAroundTheKernelSteps)
{
    const std::vector<uint8_t> key = pattern(20, 9); // bytes after the sixteenth do not count
    std::vector<uint8_t> key16(key.begin(), key.begin() + 16);
    for (size_t n = 0; n < 600; n += (n < 80 ? 1 : 37)) {
        const std::vector<uint8_t> plain = pattern(n, unsigned(n));
        const std::vector<uint8_t> cipher = encrypt(plain, key);
        EXPECT_EQ(cipher, encrypt(plain, key16));
        GuardedBytes guarded(cipher);
        EXPECT_EQ(decrypt(guarded.data(), guarded.size(), key), plain) << n;
    }
}

TEST(Frame, NoChainingAndTrailingBytesIgnored)
{
    const std::vector<uint8_t> key = pattern(16);
    // Frame blocks 1 and 3 hold plaintext bytes [4, 12) and [20, 28).
    std::vector<uint8_t> plain = pattern(40);
    std::copy(plain.begin() + 4, plain.begin() + 12, plain.begin() + 20);
    const std::vector<uint8_t> cipher = encrypt(plain, key);
    EXPECT_TRUE(std::equal(cipher.begin() + 8, cipher.begin() + 16, cipher.begin() + 24));

    std::vector<uint8_t> longer = cipher;
    // 40 + 4 bytes are padded to 48, so these three lie past the frame. The length field, not the
    // input size, decides where decryption stops.
    longer.insert(longer.end(), { 0xAA, 0xBB, 0xCC });
    GuardedBytes guarded(longer);
    EXPECT_EQ(decrypt(guarded.data(), guarded.size(), key), plain);
}

TEST(Frame, ShortKeysAreRejected)
{
    for (size_t n : { 0, 1, 15 }) {
        const std::vector<uint8_t> key = pattern(n);
        EXPECT_EQ(exceptionName([&] { Veruru::scheduleForKey(key); }), platform::NSInvalidArgumentException) << n;
    }
}

TEST(Frame, ShortOrOverlongInputRaisesARangeErrorWithoutReadingPastIt)
{
    const std::vector<uint8_t> key = pattern(16);
    // Below 8 bytes there is no whole first block to decipher a length from.
    for (size_t n = 0; n < 8; ++n) {
        GuardedBytes guarded(pattern(n));
        EXPECT_EQ(exceptionName([&] { decrypt(guarded.data(), guarded.size(), key); }), platform::NSRangeException) << n;
    }
    // A frame whose length field claims one byte more than follows it, and
    // one that claims the most a 32-bit field can.
    for (uint32_t claimed : { 13u, 0xFFFFFFFFu }) {
        std::vector<uint8_t> cipher = encrypt(pattern(12), key);
        // A 12-byte plaintext leaves 12 bytes after the field, so 13 is one too many. For the
        // larger value, adding 4 in 32 bits would wrap to 3 and look small.
        uint8_t first[8] = { uint8_t(claimed >> 24), uint8_t(claimed >> 16), uint8_t(claimed >> 8), uint8_t(claimed), 1, 2, 3, 4 };
        Veruru::encipher(first, cipher.data(), key.data());
        GuardedBytes guarded(cipher);
        EXPECT_EQ(exceptionName([&] { decrypt(guarded.data(), guarded.size(), key); }), platform::NSRangeException) << claimed;
    }
}
