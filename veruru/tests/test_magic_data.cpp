/*
 * Tests the magic form through its Data, file and dictionary entry points. Encoding enciphers the
 * plaintext under its own MD5 and stores that digest in the middle of the ciphertext; decoding
 * takes the digest out, deciphers with it and compares it with the digest of the result. The tests
 * damage chosen bytes to show which exception each stage raises: bad magic for too little data, a
 * range error for an impossible length, corruption for a digest that differs. File reads add one
 * more outcome, none, when there is no file to read.
 */
#include "veruru/MagicData.h"
#include "veruru/XTEA.h"
#ifdef VERURU_HAVE_PLIST
#include "veruru/DictionaryMagic.h"
#include "platform/core/Array.h"
#include "platform/core/Number.h"
#endif

#include "TestSupport.h"

#include "bootstrap/QOConstants.h"
#include "platform/core/Exception.h"
#include "platform/io/FileManager.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {
#include "data/vectors.inc"

using namespace VeruruTest;
using platform::Data;
using platform::Ref;

// Answers a copy of the exception, so name and reason can be checked after the handler is left.
// When f returns normally the name is "none", which makes a comparison with an expected name fail.
platform::Exception caught(auto f)
{
    try {
        f();
    } catch (const platform::Exception& e) {
        return e;
    }
    return platform::Exception("none", "");
}

const std::string CorruptionReason = "[Data decodedMagicData]: There is a data corruption problem.";

} // namespace

TEST(MagicData, KnownAnswersAndImmutableResults)
{
    for (const auto& v : CipherVectors) {
        Ref<Data> encoded = QOSecurity::encodedMagicData(*dataOf(unhex(v.plain)));
        EXPECT_EQ(bytesOf(encoded), unhex(v.magic));
        EXPECT_FALSE(platform::cast<platform::MutableData>(encoded));
        // Empty plaintext encodes but does not decode, so the way back is skipped.
        if (unhex(v.plain).empty())
            continue;
        Ref<Data> decoded = QOSecurity::decodedMagicData(*encoded);
        EXPECT_EQ(bytesOf(decoded), unhex(v.plain));
        EXPECT_FALSE(platform::cast<platform::MutableData>(decoded));
    }
}

TEST(MagicData, FailuresByLength)
{
    // Up to 16 bytes there is at most a key and no ciphertext at all, which is refused as not
    // being magic data.
    for (size_t t : { 0, 1, 16 }) {
        platform::Exception e = caught([&] { QOSecurity::decodedMagicData(*dataOf(pattern(t))); });
        EXPECT_EQ(e.name(), QuoinObj::QOBadMagicDataException) << t;
        EXPECT_EQ(e.reason(), CorruptionReason);
    }
    // Past the 16-byte key these leave 1 to 7 bytes of ciphertext, less than the block that holds
    // the length, so the error is the frame's range error.
    for (size_t t = 17; t < 24; ++t)
        EXPECT_EQ(caught([&] { QOSecurity::decodedMagicData(*dataOf(pattern(t))); }).name(), platform::NSRangeException) << t;
}

TEST(MagicData, ChangedFingerprintByteIsCorruption)
{
    const std::vector<uint8_t> encoded = bytesOf(QOSecurity::encodedMagicData(*dataOf(pattern(1000))));
    // 1000 bytes make a 1008-byte frame and 1024 bytes of magic data, so the key starts at (1024 -
    // 16) / 2 = 504.
    const size_t keyAt = (encoded.size() - 16) / 2;
    for (size_t i = 0; i < 16; ++i) {
        std::vector<uint8_t> damaged = encoded;
        damaged[keyAt + i] ^= 0x40;
        platform::Exception e = caught([&] { QOSecurity::decodedMagicData(*dataOf(damaged)); });
        // The key is also the cipher key: a changed key usually deciphers a
        // wild length field first, which is the range error.
        if (e.name() == platform::NSRangeException)
            continue;
        EXPECT_EQ(e.name(), QuoinObj::QOCorruptMagicDataException) << i;
        EXPECT_EQ(e.reason(), CorruptionReason);
    }
    // A changed plaintext byte leaves the length field alone: always corruption,
    // and the reason names the receiver's class.
    std::vector<uint8_t> damaged = encoded;
    // The last byte belongs to the last cipher block, far from the length in the first. The stored
    // key is intact, so deciphering runs through and only the digest comparison can fail.
    damaged.back() ^= 1;
    auto mutableData = platform::make<platform::MutableData>(damaged.data(), damaged.size());
    platform::Exception e = caught([&] { QOSecurity::decodedMagicData(*mutableData); });
    EXPECT_EQ(e.name(), QuoinObj::QOCorruptMagicDataException);
    EXPECT_EQ(e.reason(), "[MutableData decodedMagicData]: There is a data corruption problem.");
}

TEST(MagicData, ZeroLengthFieldIsStillChecked)
{
    // 24 bytes of which the cipher block says "length 0" under a key that
    // is not the fingerprint of empty data.
    std::vector<uint8_t> encoded(24);
    const std::vector<uint8_t> key = pattern(16);
    // Eight zero bytes are a complete frame for empty plaintext: length 0 and four bytes of
    // padding.
    uint8_t frame[8] = {}, block[8];
    Veruru::encipher(frame, block, key.data());
    // With 8 bytes of ciphertext the key sits at (24 - 16) / 2 = 4, so the block is split into 4
    // bytes before it and 4 after.
    std::copy(block, block + 4, encoded.begin());
    std::copy(key.begin(), key.end(), encoded.begin() + 4);
    std::copy(block + 4, block + 8, encoded.begin() + 20);
    EXPECT_EQ(caught([&] { QOSecurity::decodedMagicData(*dataOf(encoded)); }).name(), QuoinObj::QOCorruptMagicDataException);
}

class MagicFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to the literal.
        char dir[] = "/tmp/veruru-magic-XXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        m_dir = dir;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string m_dir;
};

TEST_F(MagicFile, WriteReadReplaceAndMissing)
{
    const std::string path = m_dir + "/store.magic";
    Ref<Data> plain = dataOf(pattern(5000));
    ASSERT_TRUE(QOSecurity::writeToMagicFile(*plain, path));
    EXPECT_EQ(bytesOf(platform::FileManager::defaultManager()->contentsAtPath(path)), bytesOf(QOSecurity::encodedMagicData(*plain)));
    EXPECT_EQ(bytesOf(QOSecurity::dataWithContentsOfMagicFile(path)), bytesOf(plain));

    // Shorter than the first content, so bytes left over from the old file would show in the
    // comparison.
    Ref<Data> other = dataOf(pattern(3, 1));
    ASSERT_TRUE(QOSecurity::writeToMagicFile(*other, path));
    EXPECT_EQ(bytesOf(QOSecurity::initWithContentsOfMagicFile(path)), bytesOf(other));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), {}), 1); // no temporary left behind

    // A path that cannot be read gives none, while a file with bad content throws, as the end of
    // this test shows; callers have to handle both.
    EXPECT_TRUE(QOSecurity::dataWithContentsOfMagicFile(m_dir + "/missing").isNone());
    EXPECT_TRUE(QOSecurity::dataWithContentsOfMagicFile(m_dir).isNone()); // a directory
    EXPECT_FALSE(QOSecurity::writeToMagicFile(*plain, m_dir + "/no/such/folder/f"));

    // Empty data writes an empty file, which cannot be read back.
    ASSERT_TRUE(QOSecurity::writeToMagicFile(*Data::empty(), path));
    EXPECT_EQ(caught([&] { QOSecurity::dataWithContentsOfMagicFile(path); }).name(), QuoinObj::QOBadMagicDataException);
}

#ifdef VERURU_HAVE_PLIST
TEST(DictionaryMagic, RoundTripIsEqualAndImmutable)
{
    auto inner = platform::Array::of({ platform::S("one"), platform::Number::withInt(2) });
    auto dict = platform::Dictionary::of({ { platform::S("name"), platform::S("Grüße") }, { platform::S("list"), inner },
        { platform::S("blob"), dataOf(pattern(40)) } });
    Ref<Data> magic = QOSecurity::magicData(*dict);
    ASSERT_TRUE(magic);
    Ref<platform::Object> back = QOSecurity::dictionaryFromMagicData(*magic);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqual(dict.get()));
    EXPECT_FALSE(platform::cast<platform::MutableDictionary>(back));
    // Immutability has to reach the nested containers too, not just the outer dictionary.
    EXPECT_FALSE(platform::cast<platform::MutableArray>(platform::cast<platform::Dictionary>(back)->objectForKey("list")));

    // Bytes that decode but are no property list give none.
    EXPECT_TRUE(QOSecurity::dictionaryFromMagicData(*QOSecurity::encodedMagicData(*Data::withBytes("<plist><dict>"))).isNone());
}
#endif
