/*
 * Pins down hexadecimal output, which is upper case, and lenient reading, where a bad digit counts
 * 0 instead of failing.
 */
#include "veruru/Hex.h"

#include <gtest/gtest.h>

TEST(Hex, DigitValues)
{
    EXPECT_EQ(Veruru::hex2byte_('0'), 0);
    EXPECT_EQ(Veruru::hex2byte_('9'), 9);
    EXPECT_EQ(Veruru::hex2byte_('A'), 10);
    EXPECT_EQ(Veruru::hex2byte_('F'), 15);
    // Lower case counts 0 here although bytesFromHex reads it, so the two do not accept the same
    // digits.
    for (char c : { 'a', 'f', 'G', ' ', '\0', '\xff' })
        EXPECT_EQ(Veruru::hex2byte_(c), 0) << int(c);
}

TEST(Hex, DumpIsUpperCaseHighNibbleFirst)
{
    const uint8_t bytes[] = { 0x00, 0x0A, 0xAB, 0xFF, 0x10 };
    EXPECT_EQ(Veruru::hexString(bytes), "000AABFF10");
    std::u16string out = u"x";
    Veruru::appendHex(bytes, out);
    EXPECT_EQ(out, u"x000AABFF10");
}

TEST(Hex, Reading)
{
    const struct {
        std::u16string_view text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        { u"0aFf", { 0x0A, 0xFF } },
        { u"0G", { 0x00 } },
        { u"ABC", { 0xAB } },
        { u"", {} },
        { u"7", {} },
        { u"\u0661\u0662zz", { 0x00, 0x00 } }, // digits of other scripts count 0
        { u"\uFF21B", { 0x0B } },             // so does a full-width "A"
    };
    // Digits pair from the left and an odd last one is dropped: "ABC" gives AB and "7" gives
    // nothing. In "0G" the G counts 0.
    for (const auto& c : cases)
        EXPECT_EQ(Veruru::bytesFromHex(c.text), c.bytes);
    EXPECT_EQ(Veruru::bytesFromHex(std::string_view("c0FFee")), (std::vector<uint8_t> { 0xC0, 0xFF, 0xEE }));
}
