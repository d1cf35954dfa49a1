/*
 * Checks the conversion between byte strings and UTF-16 text in both directions. Tables pair an
 * encoding with bytes and the expected text, or with bytes that must be refused. Encoding is then
 * checked by round trips, by exact bytes, and by strict against lossy handling of characters the
 * target cannot hold. Failure is reported as an empty reference, so results are tested before they
 * are dereferenced.
 */
#include "platform/core/Data.h"
#include "platform/core/String.h"
#include "platform/core/TextEncoding.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Copies the bytes into a string that owns them, so the result outlives a temporary Data and
// comparisons include zero bytes.
std::string bytesOf(const Ref<Data>& d) { return std::string(d->stringView()); }

Ref<String> decode(std::string_view bytes, StringEncoding e) { return stringFromBytes(bytes, e); }

} // namespace

TEST(TextEncoding, DecodesKnownBytesInEachEncoding)
{
    // Rows with zero bytes pass their length explicitly, since building a std::string from a plain
    // literal stops at the first zero and would shorten the input.
    struct Case {
        StringEncoding encoding;
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        { ASCIIStringEncoding, "Hi!", u"Hi!" },
        { UTF8StringEncoding, "caf\xC3\xA9 \xF0\x9F\x98\x80", u"caf\u00E9 \U0001F600" },
        { UTF8StringEncoding, "\xEF\xBB\xBFok", u"ok" },
        { ISOLatin1StringEncoding, "caf\xE9\xFF", u"caf\u00E9\u00FF" },
        { WindowsCP1252StringEncoding, "\x80 \x93x\x94", u"\u20AC \u201Cx\u201D" },
        { MacOSRomanStringEncoding, "\x8E\xA5", u"\u00E9\u2022" },
        { ISOLatin2StringEncoding, "\xB1", u"\u0105" },
        { WindowsCP1251StringEncoding, "\xC0", u"\u0410" },
        { JapaneseEUCStringEncoding, "\xC6\xFC", u"\u65E5" },
        { ShiftJISStringEncoding, "\x93\xFA", u"\u65E5" },
        { ISO2022JPStringEncoding, "\x1B$BF|\x1B(B", u"\u65E5" },
        { NonLossyASCIIStringEncoding, "a\\351\\u2022\\\\", u"a\u00E9\u2022\\" },
        { UnicodeStringEncoding, std::string("\xFE\xFF\x00\x41", 4), u"A" },
        { UnicodeStringEncoding, std::string("\xFF\xFE\x41\x00", 4), u"A" },
        { UnicodeStringEncoding, std::string("\x00\x41", 2), u"A" }, // big-endian without a mark
        { UTF16BigEndianStringEncoding, std::string("\xD8\x3D\xDE\x00", 4), u"\U0001F600" },
        { UTF16LittleEndianStringEncoding, std::string("\x41\x00\xE9\x00", 4), u"A\u00E9" },
        { UTF32StringEncoding, std::string("\xFF\xFE\x00\x00\x00\xF6\x01\x00", 8), u"\U0001F600" },
        { UTF32StringEncoding, std::string("\x00\x00\x00\x41", 4), u"A" },
        { UTF32BigEndianStringEncoding, std::string("\x00\x00\x00\x41", 4), u"A" },
        { UTF32LittleEndianStringEncoding, std::string("\x41\x00\x00\x00", 4), u"A" },
    };
    for (const auto& c : cases) {
        auto s = decode(c.bytes, c.encoding);
        // An assert, because the next line dereferences the result; a failure here ends the test
        // and leaves the remaining rows unchecked.
        ASSERT_TRUE(s) << "encoding " << c.encoding;
        EXPECT_EQ(s->units(), c.text) << "encoding " << c.encoding;
    }
}

TEST(TextEncoding, InvalidBytesGiveNone)
{
    struct Case {
        StringEncoding encoding;
        std::string bytes;
    };
    // One bad sequence spoils the whole input: the valid "caf" before the stray byte is not
    // returned. Non-lossy ASCII wants a known escape with its full digits, and takes no raw byte
    // above 0x7F.
    const Case cases[] = {
        { ASCIIStringEncoding, "caf\xE9" },
        { UTF8StringEncoding, "\xC3" },
        { UTF8StringEncoding, "\xED\xA0\x80" }, // an encoded surrogate
        { WindowsCP1252StringEncoding, "\x81" }, // unassigned
        { JapaneseEUCStringEncoding, "\xC6" }, // cut off
        { ShiftJISStringEncoding, "\x93" },
        { NonLossyASCIIStringEncoding, "\\x" },
        { NonLossyASCIIStringEncoding, "\\u12" },
        { NonLossyASCIIStringEncoding, "\xE9" },
        { UnicodeStringEncoding, std::string("\x00\x41\x00", 3) }, // odd length
        { UTF16BigEndianStringEncoding, std::string("\xD8\x3D", 2) }, // lone surrogate
        { UTF32BigEndianStringEncoding, std::string("\x00\x11\x00\x00", 4) }, // beyond U+10FFFF
        { UTF32BigEndianStringEncoding, std::string("\x00\x00\x41", 3) },
    };
    for (const auto& c : cases)
        EXPECT_FALSE(decode(c.bytes, c.encoding)) << "encoding " << c.encoding << " bytes " << c.bytes;
}

TEST(TextEncoding, UnknownEncodingGivesNoneBothWays)
{
    // A named encoding constant can be unsupported as well. The cast gives the list a single
    // element type, which the loop needs to deduce it.
    for (StringEncoding e : { 0u, 99u, 0x12345678u, uint32_t(NEXTSTEPStringEncoding) }) {
        EXPECT_FALSE(decode("abc", e)) << e;
        EXPECT_FALSE(dataFromString(*S("abc"), e)) << e;
    }
    EXPECT_TRUE(isSupportedEncoding(MacOSRomanStringEncoding));
    EXPECT_FALSE(isSupportedEncoding(99));
}

TEST(TextEncoding, EncodesAndRoundTrips)
{
    // The letter e is written as \x65 because a hex escape takes as many hex digits as follow:
    // \x9Fe would be read as one escape.
    auto text = S("Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC \xF0\x9F\x98\x80");
    // These encodings can represent the whole sample, so the round trip has to be exact.
    for (StringEncoding e : { UTF8StringEncoding, NonLossyASCIIStringEncoding, UnicodeStringEncoding,
             UTF16BigEndianStringEncoding, UTF16LittleEndianStringEncoding, UTF32StringEncoding,
             UTF32BigEndianStringEncoding, UTF32LittleEndianStringEncoding }) {
        auto data = dataFromString(*text, e);
        ASSERT_TRUE(data) << e;
        auto back = stringFromData(*data, e);
        ASSERT_TRUE(back) << e;
        EXPECT_EQ(back->units(), text->units()) << e;
    }
    EXPECT_EQ(bytesOf(dataFromString(*S("\xC3\xA9\xE2\x82\xAC"), WindowsCP1252StringEncoding)), "\xE9\x80");
    EXPECT_EQ(bytesOf(dataFromString(*S("\xC3\xA9\xE2\x80\xA2"), MacOSRomanStringEncoding)), "\x8E\xA5");
    // The encoder must switch back to ASCII with ESC ( B before it writes the x.
    EXPECT_EQ(bytesOf(dataFromString(*S("\xE6\x97\xA5x"), ISO2022JPStringEncoding)), "\x1B$BF|\x1B(Bx");
    // Encodings that name their byte order write no mark, so one letter takes two bytes.
    EXPECT_EQ(bytesOf(dataFromString(*S("A"), UTF16BigEndianStringEncoding)), std::string("\x00\x41", 2));
    EXPECT_EQ(bytesOf(dataFromString(*S("A"), UTF16LittleEndianStringEncoding)), std::string("\x41\x00", 2));
    // UTF-16 without a byte order carries a mark; empty text stays empty.
    auto marked = bytesOf(dataFromString(*S("A"), UnicodeStringEncoding));
    // Two bytes of mark and two for the letter. Either byte order is accepted as long as the mark
    // announces it.
    ASSERT_EQ(marked.size(), 4u);
    EXPECT_TRUE(marked.starts_with("\xFF\xFE") || marked.starts_with("\xFE\xFF"));
    EXPECT_EQ(dataFromString(*S(""), UnicodeStringEncoding)->length(), 0u);
    // The backslash is doubled on output so that decoding can tell it from the start of an escape.
    EXPECT_EQ(bytesOf(dataFromString(*S("\xC3\xA9\\"), NonLossyASCIIStringEncoding)), "\\351\\\\");
}

TEST(TextEncoding, UnencodableCharactersGiveNoneUnlessLossy)
{
    auto text = S("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
    struct Case {
        StringEncoding encoding;
        std::string lossy;
    };
    // One question mark replaces one character, not one code unit: the emoji takes two UTF-16
    // units but leaves a single mark. Characters the encoding does have are kept, such as the euro
    // sign as 0x80 in Windows-1252.
    const Case cases[] = {
        { ASCIIStringEncoding, "a???z" },
        { ISOLatin1StringEncoding, "a\xE9??z" },
        { WindowsCP1252StringEncoding, "a\xE9\x80?z" },
        { MacOSRomanStringEncoding, "a\x8E\xDB?z" },
        { ShiftJISStringEncoding, "a???z" },
    };
    for (const auto& c : cases) {
        // Without the lossy flag a single unencodable character refuses the whole string.
        EXPECT_FALSE(dataFromString(*text, c.encoding)) << c.encoding;
        auto lossy = dataFromString(*text, c.encoding, true);
        ASSERT_TRUE(lossy) << c.encoding;
        EXPECT_EQ(bytesOf(lossy), c.lossy) << c.encoding;
    }
    // A lone surrogate cannot be written as UTF-8, UTF-16 or UTF-32.
    auto lone = String::fromUTF16(u"x\xD800y");
    for (StringEncoding e : { UTF8StringEncoding, UTF16BigEndianStringEncoding, UTF32StringEncoding, WindowsCP1252StringEncoding })
        EXPECT_FALSE(dataFromString(*lone, e)) << e;
    // The replacement is written in the target encoding, so the question mark takes two bytes
    // here. The length is explicit because the expected bytes start with a zero.
    EXPECT_EQ(bytesOf(dataFromString(*lone, UTF16BigEndianStringEncoding, true)), std::string("\0x\0?\0y", 6));
    EXPECT_EQ(bytesOf(dataFromString(*lone, WindowsCP1252StringEncoding, true)), "x?y");
}
