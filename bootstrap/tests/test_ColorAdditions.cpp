/*
 * Checks the two stored forms of a colour, a text list of components and a binary archive, for
 * round trips and for the exception each kind of bad input raises. expectComponents compares
 * channels with float tolerance, and raisedName turns an exception into its name so that one
 * equality can test it.
 */
#include "bootstrap/ColorAdditions.h"

#include "platform/core/Exception.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace QuoinObj;

namespace {

void expectComponents(const Color& c, float r, float g, float b, float a)
{
    EXPECT_FLOAT_EQ(c.redComponent(), r);
    EXPECT_FLOAT_EQ(c.greenComponent(), g);
    EXPECT_FLOAT_EQ(c.blueComponent(), b);
    EXPECT_FLOAT_EQ(c.alphaComponent(), a);
}

// Returns the platform exception's name, or a fixed text when f finishes normally. An exception of
// another type is not caught here.
std::string raisedName(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.name();
    }
    return "nothing raised";
}

} // namespace

TEST(ColorAdditions, TextForm)
{
    EXPECT_EQ(rgbStringFromColor(*Color::colorWithDeviceRed_green_blue_alpha(1, 0, 0, 1))->utf8(), "(1.000000,0.000000,0.000000)");
    // The alpha of 0.3 is not written, so the text form keeps only the three colour channels.
    EXPECT_EQ(rgbStringFromColor(*Color::colorWithDeviceRed_green_blue_alpha(0.25f, 0.5f, 0.75f, 0.3f))->utf8(), "(0.250000,0.500000,0.750000)");

    expectComponents(*colorFromRGBString(*S("(1,0.5,0,1)")), 1, 0.5f, 0, 1);
    expectComponents(*colorFromRGBString(*S("(0.2,0.4,0.6,0.8)")), 0.2f, 0.4f, 0.6f, 0.8f);
    // Missing colour channels read as 0 and a missing alpha as 1.
    expectComponents(*colorFromRGBString(*S("(1)")), 1, 0, 0, 1);
    // A quoted entry may carry a leading space, and an entry that is no number counts as 0.
    expectComponents(*colorFromRGBString(*S("( \" 0.5\", x, 0.25 )")), 0.5f, 0, 0.25f, 1);

    // Three numbers are opaque, so the text form gives the colour back.
    auto teal = Color::colorWithDeviceRed_green_blue_alpha(0, 0.5f, 0.5f, 1);
    EXPECT_TRUE(colorFromRGBString(*rgbStringFromColor(*teal))->isEqual(teal.get()));
}

TEST(ColorAdditions, TextThatIsNoListRaises)
{
    // The unclosed list fails in parsing; the dictionary on the next line parses but is not a
    // list, hence the different exception.
    EXPECT_EQ(raisedName([] { colorFromRGBString(*S("(1,2")); }), NSParseErrorException);
    EXPECT_EQ(raisedName([] { colorFromRGBString(*S("{ r = 1; }")); }), NSInvalidArgumentException);
}

TEST(ColorAdditions, DataRoundTripAndDamagedArchives)
{
    EXPECT_FALSE(colorFromData(nullptr));
    auto color = Color::colorWithDeviceRed_green_blue_alpha(0.1f, 0.2f, 0.3f, 0.4f);
    auto data = dataFromColor(*color);
    // Six leading bytes and four for each of the four components make 22.
    EXPECT_EQ(data->length(), 22u);
    EXPECT_EQ(data->stringView().substr(0, 6), std::string_view("QOCL\x01\x01", 6));
    EXPECT_TRUE(colorFromData(data)->isEqual(color.get()));

    std::string bytes(data->stringView());
    // In order: nothing, one byte short, one too many, a changed first letter, a changed fifth
    // byte, and the first component's four bytes replaced. The explicit length of 4 keeps the zero
    // bytes in that literal.
    std::string damaged[] = { "", bytes.substr(0, 21), bytes + "x", "XOCL" + bytes.substr(4), bytes.substr(0, 4) + "\x02" + bytes.substr(5),
        bytes.substr(0, 6) + std::string("\x7F\xC0\x00\x00", 4) + bytes.substr(10) };
    for (const auto& d : damaged)
        EXPECT_EQ(raisedName([&] { colorFromData(Data::withBytes(d)); }), NSInvalidUnarchiveOperationException) << d.size();
}
