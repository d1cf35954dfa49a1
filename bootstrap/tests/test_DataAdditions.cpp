/*
 * Checks the hex, text and description helpers for Data against exact expected strings. Literal
 * inputs carry an explicit length, so the byte count never depends on a terminator, and longer
 * inputs come from one generator of predictable bytes. The last test goes through the Data methods
 * and the %@ conversion instead of the free functions, and expects the same layout there.
 */
#include "bootstrap/DataAdditions.h"

#include "bootstrap/StringAdditions.h"
#include "platform/core/Format.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace platform;
using namespace QuoinObj;

namespace {

// Byte i holds i modulo 256, so any row that starts at a multiple of 256 begins again with 00.
Ref<Data> counting(size_t length)
{
    auto data = MutableData::withUninitializedLength(length);
    for (size_t i = 0; i < length; ++i)
        data->mutableBytes()[i] = uint8_t(i);
    return data;
}

} // namespace

TEST(DataAdditions, HexDumps)
{
    auto data = Data::withBytes("\x01\xAB\xFF", 3);
    EXPECT_EQ(hexDumpWithSeparator(*data, ':')->utf8(), "01:AB:FF");
    EXPECT_EQ(hexDump(*data)->utf8(), "01ABFF");
    EXPECT_EQ(hexDumpWithSeparator(*Data::withBytes("\x07", 1), ':')->utf8(), "07");
    EXPECT_EQ(hexDump(*Data::empty())->utf8(), "");
    // All 256 byte values make the trip to hex and back.
    auto all = counting(256);
    EXPECT_TRUE(reverseHexDump(*hexDump(*all))->isEqualToData(*all));
}

TEST(DataAdditions, DecodingAsText)
{
    EXPECT_EQ(stringValue(*Data::withBytes("h\xC3\xA9"), UTF8StringEncoding)->utf8(), "hé");
    // C3 opens a two-byte sequence that never ends, so the result is null, not a shortened string.
    EXPECT_FALSE(stringValue(*Data::withBytes("\xC3"), UTF8StringEncoding));
    EXPECT_FALSE(mutableStringValue(*Data::withBytes("\xFF\xFE\xFD"), ASCIIStringEncoding));
    // Empty data is text in every encoding, even one the platform does not know.
    EXPECT_EQ(stringValue(*Data::empty(), 9999)->length(), 0u);
    auto mutableText = mutableStringValue(*Data::empty(), UTF8StringEncoding);
    ASSERT_TRUE(mutableText);
    mutableText->appendUTF8("x");
    EXPECT_EQ(mutableStringValue(*Data::withBytes("ab"), UTF8StringEncoding)->utf8(), "ab");
}

TEST(DataAdditions, DescriptionRows)
{
    EXPECT_EQ(description(*Data::empty())->utf8(), "NSData 0 bytes:");

    auto bytes = Data::withBytes("Hello, world!\x7F\x1F\x80Z", 17);
    // Sixteen bytes fill the first row and one is left. 7F is shown as it is, while 1F and 80
    // become dots. The short row is padded by 15 missing columns of three characters, which keeps
    // the bars aligned.
    std::string expected = "NSData 17 bytes:\n"
                           "48 65 6C 6C 6F 2C 20 77 6F 72 6C 64 21 7F 1F 80 | Hello, world!\x7F..\n"
                           "5A " + std::string(15 * 3, ' ') + "| Z";
    EXPECT_EQ(description(*bytes)->utf8(), expected);
}

TEST(DataAdditions, DescriptionStopsAfter65Rows)
{
    // 1040 bytes are exactly 65 rows of 16: one line feed after the heading and 64 between rows.
    // One byte more adds no row, only two line feeds and the dots, hence 67.
    auto whole = description(*counting(1040))->utf8();
    EXPECT_EQ(std::count(whole.begin(), whole.end(), '\n'), 65);
    EXPECT_EQ(whole.find("\n..."), std::string::npos);

    auto cut = description(*counting(1041))->utf8();
    EXPECT_EQ(std::count(cut.begin(), cut.end(), '\n'), 67);
    ASSERT_GE(cut.size(), 5u);
    EXPECT_EQ(cut.substr(cut.size() - 5), "\n\n...");
    // The 65th row (offset 0x400) is the last one shown.
    std::string lastRow = "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F | ................";
    EXPECT_EQ(cut.substr(cut.size() - 5 - lastRow.size(), lastRow.size()), lastRow);
}

TEST(DataAdditions, DescriptionReplacesThePlatformsWhileLoaded)
{
    auto data = Data::withBytes("AB", 2);
    EXPECT_EQ(data->description()->utf8(), "NSData 2 bytes:\n41 42 " + std::string(14 * 3, ' ') + "| AB");
    EXPECT_EQ(data->plainDescription()->utf8(), "<4142>");
    EXPECT_EQ(format("%@", data)->utf8(), data->description()->utf8()) << "what logging shows";
}
