/*
 * Tests the magic layout on raw buffers, without Data objects. Encoding sizes the output first and
 * then fills it. Reading takes two steps: open() checks that there is enough data and gives a
 * reader that knows the plaintext length, then decode() fills a buffer of that length and answers
 * whether the digest matches.
 */
#include "veruru/MagicFormat.h"

#include "TestSupport.h"

#include "platform/core/Exception.h"

#include <gtest/gtest.h>

namespace {
#include "data/vectors.inc"

using namespace VeruruTest;

std::vector<uint8_t> encode(const std::vector<uint8_t>& plain)
{
    std::vector<uint8_t> out(Veruru::magicEncodedLength(plain.size()));
    Veruru::encodeMagic(plain, out.data());
    return out;
}

} // namespace

TEST(MagicFormat, KnownAnswersBothWays)
{
    for (const auto& v : CipherVectors) {
        const std::vector<uint8_t> plain = unhex(v.plain), magic = unhex(v.magic);
        EXPECT_EQ(encode(plain), magic) << plain.size() << " bytes";
        if (plain.empty())
            continue;
        GuardedBytes guarded(magic);
        auto reader = Veruru::MagicReader::open({ guarded.data(), guarded.size() });
        ASSERT_TRUE(reader);
        std::vector<uint8_t> out(reader->plainLength());
        EXPECT_TRUE(reader->decode(out.data()));
        EXPECT_EQ(out, plain);
    }
}

// One byte gives a frame of 4 + 1 bytes padded to 8, and 16 more for the key make 24. The key
// starts at byte 4, so the single cipher block has to be joined from both sides of it before it
// can be deciphered.
TEST(MagicFormat, OneByteLayout)
{
    const std::vector<uint8_t> plain { 0x42 };
    const std::vector<uint8_t> magic = encode(plain);
    ASSERT_EQ(magic.size(), 24u);
    uint8_t key[16];
    Veruru::md5(plain, key);
    EXPECT_TRUE(std::equal(key, key + 16, magic.begin() + 4));
    std::vector<uint8_t> cipher(magic.begin(), magic.begin() + 4);
    cipher.insert(cipher.end(), magic.begin() + 20, magic.end());
    uint8_t block[8];
    Veruru::decipher(cipher.data(), block, key);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 8), (std::vector<uint8_t> { 0, 0, 0, 1, 0x42, 0, 0, 0 }));
}

TEST(MagicFormat, RoundTripsAndIsDeterministic)
{
    // The lengths move the split point. 12 bytes give 16 of ciphertext, split at 8 between two
    // blocks; 13 give 24, split at 12, so the key cuts through the second block.
    for (size_t n : { 1, 2, 3, 7, 11, 12, 13, 20, 28, 100, 4099, 70001 }) {
        const std::vector<uint8_t> plain = pattern(n, unsigned(n));
        const std::vector<uint8_t> magic = encode(plain);
        EXPECT_EQ(magic, encode(plain));
        GuardedBytes guarded(magic);
        auto reader = Veruru::MagicReader::open({ guarded.data(), guarded.size() });
        ASSERT_TRUE(reader);
        std::vector<uint8_t> out(reader->plainLength());
        EXPECT_TRUE(reader->decode(out.data())) << n;
        EXPECT_EQ(out, plain) << n;
    }
}

TEST(MagicFormat, TooShortAndDamagedData)
{
    for (size_t t = 0; t <= 16; ++t)
        EXPECT_FALSE(Veruru::MagicReader::open(pattern(t))) << t;
    for (size_t t = 17; t < 24; ++t) {
        GuardedBytes guarded(pattern(t));
        EXPECT_THROW(Veruru::MagicReader::open({ guarded.data(), guarded.size() }), platform::Exception) << t;
    }
    // Any changed byte of the stored key is seen, as is a changed ciphertext
    // byte past the length field.
    const std::vector<uint8_t> magic = encode(pattern(100));
    const size_t keyAt = (magic.size() - 16) / 2;
    // 100 bytes fill a 104-byte frame without padding, so the last byte's block holds plaintext
    // only and damage there cannot hide in padding.
    for (size_t at : { keyAt, keyAt + 7, keyAt + 15, magic.size() - 1 }) {
        std::vector<uint8_t> damaged = magic;
        damaged[at] ^= 0x01;
        try {
            auto reader = Veruru::MagicReader::open(damaged);
            std::vector<uint8_t> out(reader->plainLength());
            // A damaged key may still decipher to a length that fits; then the digest comparison
            // has to refuse it.
            EXPECT_FALSE(reader->decode(out.data())) << at;
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.name(), platform::NSRangeException); // the damage reached the length field
        }
    }
}
