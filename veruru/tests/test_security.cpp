/*
 * Tests the keyed encryption, fingerprint and hexadecimal functions on Data and String objects.
 * The Data tests compare with stored vectors. The String tests build on them: text is taken as
 * UTF-8, goes through the Data function and comes back as upper-case hexadecimal, so the expected
 * value is made from the Data result. Decrypting text runs the same path backwards and gives none
 * when the bytes are not UTF-8.
 */
#include "veruru/DataSecurity.h"
#include "veruru/Security.h"
#include "veruru/StringSecurity.h"

#include "TestSupport.h"

#include "platform/core/Exception.h"

#include <gtest/gtest.h>

namespace {
#include "data/vectors.inc"

using namespace VeruruTest;
using platform::Data;
using platform::Ref;
using platform::S;

} // namespace

TEST(Security, DataKnownAnswers)
{
    Ref<Data> key = dataOf(unhex(VectorKeyHex));
    for (const auto& v : CipherVectors) {
        Ref<Data> plain = dataOf(unhex(v.plain));
        EXPECT_EQ(bytesOf(QOSecurity::encryptedDataWithKey(*plain, *key)), unhex(v.cipher));
        EXPECT_EQ(bytesOf(QOSecurity::decryptedDataWithKey(*dataOf(unhex(v.cipher)), *key)), unhex(v.plain));
        EXPECT_EQ(bytesOf(QOSecurity::fingerprint(*plain)), unhex(v.md5));
        EXPECT_TRUE(QOSecurity::verifyFingerprint(*plain, *dataOf(unhex(v.md5))));
        // The dump is compared with the vector's own text, so the vectors' plaintext must be
        // written in upper case.
        EXPECT_EQ(QOSecurity::x2HexDump(*plain)->utf8(), v.plain);
    }
}

TEST(Security, ShortKeysAndShortCiphertext)
{
    Ref<Data> data = dataOf(pattern(8));
    // A key below 16 bytes is an invalid argument, while ciphertext below one block under a good
    // key is a range error; the two must stay distinct.
    for (size_t n : { 0, 8, 15 })
        EXPECT_EQ(exceptionName([&] { Veruru::QOEncryptData(*data, *dataOf(pattern(n))); }), platform::NSInvalidArgumentException);
    EXPECT_EQ(exceptionName([&] { Veruru::QODecryptData(*dataOf(pattern(7)), *dataOf(pattern(16))); }), platform::NSRangeException);
    EXPECT_EQ(exceptionName([&] { Veruru::QOEncryptText(*S("x"), *dataOf(pattern(4))); }), platform::NSInvalidArgumentException);
}

TEST(Security, VerifyRejectsWrongAndWrongLengthFingerprints)
{
    Ref<Data> data = dataOf(pattern(33));
    std::vector<uint8_t> good = bytesOf(QOSecurity::fingerprint(*data));
    std::vector<uint8_t> bad = good;
    // Only the last byte differs, so a comparison that stops early would accept it.
    bad[15] ^= 0x80;
    std::vector<uint8_t> longer = good;
    // The first 16 bytes still match here, so the length has to be compared as well; the 15-byte
    // and empty cases test the same from the other side.
    longer.push_back(0);
    std::vector<uint8_t> shorter(good.begin(), good.end() - 1);
    EXPECT_TRUE(Veruru::QOVerifyDataWithFingerprint(*data, *dataOf(good)));
    for (const auto& f : { bad, longer, shorter, std::vector<uint8_t>() })
        EXPECT_FALSE(Veruru::QOVerifyDataWithFingerprint(*data, *dataOf(f)));
}

TEST(Security, TextFingerprintsAreUpperCaseDigestsOfUTF8)
{
    // "abc" and a text outside ASCII: the digest of its UTF-8 bytes.
    EXPECT_EQ(QOSecurity::fingerprint(*S("abc"))->utf8(), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(QOSecurity::fingerprint(*S(""))->utf8(), "D41D8CD98F00B204E9800998ECF8427E");
    Ref<platform::String> text = S("gr\xC3\xBC\xC3\x9F dich \xE2\x82\xAC"); // "grüß dich €"
    Ref<platform::String> hex = QOSecurity::fingerprint(*text);
    // Two digits for each of the digest's 16 bytes give the 32 checked next.
    EXPECT_EQ(hex->utf8(), Veruru::hexString(bytesOf(Veruru::QOCreateFingerprintForData(*Data::withBytes(text->utf8())))));
    EXPECT_EQ(hex->length(), 32u);
    EXPECT_TRUE(QOSecurity::verifyFingerprint(*text, *hex));
    EXPECT_TRUE(QOSecurity::verifyFingerprint(*text, *hex->lowercaseString())); // read case-blind
    EXPECT_FALSE(QOSecurity::verifyFingerprint(*S("grüß dich"), *hex));
}

TEST(Security, TextEncryptionRoundTripsAndInvalidUTF8GivesNone)
{
    Ref<Data> key = dataOf(unhex(VectorKeyHex));
    Ref<platform::String> text = S("Ferrule \xE2\x9C\x93 services");
    Ref<platform::String> hex = QOSecurity::encryptedStringWithKey(*text, *key);
    EXPECT_EQ(hex->utf8(), Veruru::hexString(bytesOf(Veruru::QOEncryptData(*Data::withBytes(text->utf8()), *key))));
    EXPECT_TRUE(QOSecurity::decryptedStringWithKey(*hex, *key)->isEqualToString(*text));
    EXPECT_TRUE(QOSecurity::decryptedStringWithKey(*hex->lowercaseString(), *key)->isEqualToString(*text));

    // 0xC3 must be followed by a byte from 0x80 to 0xBF, which 0x28 is not, and 0xFF never occurs
    // in UTF-8. The bytes decrypt without trouble and only the conversion to text fails, which
    // gives none and no exception.
    const uint8_t invalid[] = { 0xC3, 0x28, 0xFF };
    Ref<Data> cipher = Veruru::QOEncryptData(*Data::withBytes(invalid, sizeof invalid), *key);
    EXPECT_TRUE(QOSecurity::decryptedStringWithKey(*QOSecurity::x2HexDump(*cipher), *key).isNone());
}

TEST(Security, ReverseHexDumpAndFiltering)
{
    // The same lenient rules as bytesFromHex: either case is read, a bad digit counts 0 and an odd
    // last digit is dropped.
    EXPECT_EQ(bytesOf(QOSecurity::x2ReverseHexDump(*S("0aFf"))), (std::vector<uint8_t> { 0x0A, 0xFF }));
    EXPECT_EQ(bytesOf(QOSecurity::x2ReverseHexDump(*S("0G"))), (std::vector<uint8_t> { 0x00 }));
    EXPECT_EQ(bytesOf(QOSecurity::x2ReverseHexDump(*S("ABC"))), (std::vector<uint8_t> { 0xAB }));

    // The euro sign is three bytes in UTF-8 but one character in the set, so it has to be removed
    // as a whole. Without the hyphens, the space and that sign, "abcd" is left.
    Ref<platform::String> filtered
        = QOSecurity::stringByFilteringCharactersInSet(*S("a-b c\xE2\x82\xAC-d"), *platform::CharacterSet::withCharactersInString(u"- \u20AC"));
    EXPECT_EQ(filtered->utf8(), "abcd");
    EXPECT_EQ(QOSecurity::stringByFilteringCharactersInSet(*S(""), *platform::CharacterSet::whitespace())->length(), 0u);
}
