/*
 * Checks DecimalNumber as an exact decimal of up to 38 significant digits with a power of ten.
 * Text, integers and doubles go in, and are read back as text, as plain C++ values, or through
 * comparison with other numbers. Values too large become NaN and values too small become zero,
 * while conversions to integers saturate. The tests also hold equality and hashes in step with
 * plain Number objects, and keep the integer or real origin of a decimal apart from its value.
 */
#include "platform/core/DecimalNumber.h"
#include "platform/core/String.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace platform;

namespace {

// The lenient reader: it takes the longest number at the start of the text and ignores what
// follows, unlike integerWithString, tested at the end.
Ref<DecimalNumber> dec(std::string_view text) { return DecimalNumber::decimalNumberWithString(*S(text)); }
std::string text(const Ref<DecimalNumber>& d) { return d->stringValue()->utf8(); }

} // namespace

TEST(DecimalNumber, ReadsAndPrintsExactly)
{
    // Output is canonical: no leading zeros, plus sign, negative zero or trailing zeros after the
    // point. In the 39-digit case ending in 789, the last 9 is dropped and rounds the 8 before it
    // up to 9, and the exponent of 1 prints as a final 0. With 38 nines and a 5, the carry runs
    // through every digit and gives 10 to the power 39.
    const std::pair<std::string, std::string> cases[] = {
        { "2.5", "2.5" },
        { "1180591620717411303424", "1180591620717411303424" },
        { "-0.001", "-0.001" },
        { "0100", "100" },
        { "1.10", "1.1" },
        { "  +42", "42" },
        { ".5", "0.5" },
        { "5.", "5" },
        { "-0", "0" },
        { "0.000", "0" },
        { "1e3", "1000" },
        { "1.5E-2", "0.015" },
        { "2e+1", "20" },
        { "12abc", "12" },
        { "3.1.4", "3.1" },
        { "7e", "7" }, // an "e" without digits is not read
        { "7e+x", "7" },
        { "99999999999999999999999999999999999999", "99999999999999999999999999999999999999" },
        // Past 38 digits: rounded half up, the rest counted in the exponent.
        { "123456789012345678901234567890123456789", "123456789012345678901234567890123456790" },
        { "999999999999999999999999999999999999995", "1000000000000000000000000000000000000000" },
        { "0.12345678901234567890123456789012345678949", "0.12345678901234567890123456789012345679" },
        { "1e127", "1" + std::string(127, '0') },
        { "1e-128", "0." + std::string(127, '0') + "1" },
        { "1e-200", "0" }, // underflow is zero
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(text(dec(in)), out) << in;
}

TEST(DecimalNumber, TextWithoutDigitsOrOutOfRangeIsNaN)
{
    // The first eight have no digit where a number must start, "e5" included, as an exponent alone
    // is no number. The last two have digits but are too large; the final one also has an exponent
    // that a plain int could not hold.
    for (const char* in : { "", "   ", "abc", "-", "+.", ".", "e5", "beta", "1e200", "1e999999999999999999" }) {
        auto d = dec(in);
        EXPECT_TRUE(d->isNotANumber()) << in;
        EXPECT_EQ(text(d), "NaN") << in;
        EXPECT_TRUE(std::isnan(d->doubleValue())) << in;
        // NaN has no integer form, so it reads as 0, and as false below.
        EXPECT_EQ(d->longLongValue(), 0) << in;
        EXPECT_FALSE(d->boolValue()) << in;
    }
    // Huge input is read in one pass and stays bounded.
    EXPECT_TRUE(dec(std::string(200000, '9'))->isNotANumber());
    // The nonzero digit is 200001 places after the point, too small to hold, so this ends as zero
    // where the long run of nines ended as NaN.
    EXPECT_EQ(text(dec("0." + std::string(200000, '0') + "1")), "0");
}

TEST(DecimalNumber, MadeFromIntegersAndDoubles)
{
    // The magnitude of this value does not fit in int64_t, so negating it as a signed number would
    // overflow.
    EXPECT_EQ(text(DecimalNumber::withLongLong(std::numeric_limits<int64_t>::min())), "-9223372036854775808");
    EXPECT_EQ(text(DecimalNumber::withUnsignedLongLong(std::numeric_limits<uint64_t>::max())), "18446744073709551615");
    EXPECT_EQ(text(DecimalNumber::withLongLong(-1200)), "-1200");
    EXPECT_EQ(text(DecimalNumber::withDouble(2.5)), "2.5");
    // The double nearest 0.1 is not exactly 0.1; the decimal takes the short form and not the long
    // binary expansion.
    EXPECT_EQ(text(DecimalNumber::withDouble(0.1)), "0.1");
    EXPECT_EQ(text(DecimalNumber::withDouble(1e20)), "100000000000000000000");
    EXPECT_EQ(text(DecimalNumber::withDouble(-1.25e-5)), "-0.0000125");
    EXPECT_TRUE(DecimalNumber::withDouble(INFINITY)->isNotANumber());
    EXPECT_TRUE(DecimalNumber::withDouble(NAN)->isNotANumber());
    // The value is 25 times 10 to the power -1, with the sign passed separately.
    EXPECT_EQ(text(DecimalNumber::decimalNumberWithMantissa_exponent_isNegative(25, -1, true)), "-2.5");
    EXPECT_EQ(DecimalNumber::withDouble(2.5)->objCType(), 'd');
}

TEST(DecimalNumber, ConvertsToPlainValues)
{
    EXPECT_EQ(dec("2.5")->doubleValue(), 2.5);
    EXPECT_EQ(dec("0.1")->doubleValue(), 0.1);
    // This number is 2 to the power 70, which a double holds exactly although it is beyond 64-bit
    // integers.
    EXPECT_EQ(dec("1180591620717411303424")->doubleValue(), std::ldexp(1.0, 70));
    // The fraction is cut off towards zero, so -7.9 gives -7 and not -8.
    EXPECT_EQ(dec("-7.9")->longLongValue(), -7);
    EXPECT_EQ(dec("7.9")->intValue(), 7);
    EXPECT_EQ(dec("1180591620717411303424")->longLongValue(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(dec("-1180591620717411303424")->longLongValue(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(dec("-9223372036854775808")->longLongValue(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(dec("18446744073709551615")->unsignedLongLongValue(), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(dec("1e30")->unsignedLongLongValue(), std::numeric_limits<uint64_t>::max());
    // Saturates at the range of int32_t, not by cutting down a 64-bit result.
    EXPECT_EQ(dec("3000000000")->intValue(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(dec("0.4")->longLongValue(), 0);
    // Truth depends on the whole value, not on its integer part, which is 0 here.
    EXPECT_TRUE(dec("0.4")->boolValue());
    EXPECT_FALSE(dec("0")->boolValue());
}

TEST(DecimalNumber, ComparesByValue)
{
    struct Case {
        const char* a;
        const char* b;
        int result;
    };
    // 0.00123 and 0.0123 share the digits 123 and differ only in the exponent, so comparing must
    // line the exponents up first. The two 22-digit values differ by 1, which a double could not
    // tell apart. NaN, which "x" and "y" also read as, sorts below every number and equals itself,
    // so the order is total.
    const Case cases[] = {
        { "1.10", "1.9", -1 },
        { "0100", "100", 0 },
        { "1.1", "1.10", 0 },
        { "345", "300", 1 },
        { "99", "100", -1 },
        { "-5", "3", -1 },
        { "-5", "-30", 1 },
        { "0", "-0.0001", 1 },
        { "0", "0.0", 0 },
        { "1180591620717411303424", "1180591620717411303423", 1 },
        { "0.00123", "0.0123", -1 },
        { "NaN", "-1e100", -1 },
        { "-1e100", "x", 1 },
        { "x", "y", 0 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dec(c.a)->compare(*dec(c.b)), c.result) << c.a << " vs " << c.b;
        // Swapping the sides must flip the sign, or sorting would depend on the order of the
        // arguments.
        EXPECT_EQ(dec(c.b)->compare(*dec(c.a)), -c.result) << c.b << " vs " << c.a;
    }
}

TEST(DecimalNumber, EqualsPlainNumbersOfTheSameValue)
{
    EXPECT_EQ(dec("2.5")->compare(*Number::withDouble(2.5)), 0);
    // Holds because the double is taken as its short decimal form; its exact binary value would be
    // slightly more than 0.1.
    EXPECT_EQ(dec("0.1")->compare(*Number::withDouble(0.1)), 0);
    EXPECT_EQ(dec("2")->compare(*Number::withInt(3)), -1);
    EXPECT_EQ(dec("18446744073709551615")->compare(*Number::withUnsignedLongLong(UINT64_MAX)), 0);
    EXPECT_EQ(dec("1180591620717411303424")->compare(*Number::withLongLong(INT64_MAX)), 1);
    // The plain number on the left defers to the decimal.
    EXPECT_EQ(Number::withLongLong(INT64_MAX)->compare(*dec("1180591620717411303424")), -1);
    EXPECT_EQ(Number::withInt(3)->compare(*dec("2.5")), 1);

    EXPECT_TRUE(dec("1.10")->isEqual(dec("1.1").get()));
    EXPECT_EQ(dec("1.10")->hash(), dec("1.1")->hash());
    EXPECT_TRUE(dec("100")->isEqual(Number::withInt(100).get()));
    // Equal objects must hash alike across both classes, or a decimal and a plain number of the
    // same value would be separate keys in a hash table.
    EXPECT_EQ(dec("100")->hash(), Number::withInt(100)->hash());
    EXPECT_EQ(dec("2.5")->hash(), Number::withDouble(2.5)->hash());
    EXPECT_FALSE(dec("2.5")->isEqual(S("2.5").get()));
    // Unlike a NaN double, which is not equal to itself.
    EXPECT_TRUE(DecimalNumber::notANumber()->isEqual(dec("nope").get()));
    EXPECT_EQ(dec("-0.001")->description()->utf8(), "-0.001");
}

// Whether a decimal stands for an integer or a real is kept apart from its
// value: property lists and scripts ask for it.
TEST(DecimalNumber, RemembersAFloatingOriginAndReadsIntegersExactly)
{
    EXPECT_TRUE(DecimalNumber::withDouble(1.0)->isFloatingValue()) << "whole, and still a real";
    EXPECT_TRUE(DecimalNumber::withDouble(2.5)->isFloatingValue());
    // The real origin also survives the step through a plain Number.
    EXPECT_TRUE(DecimalNumber::withNumber(*Number::withDouble(3.0))->isFloatingValue());
    EXPECT_FALSE(dec("1")->isFloatingValue());
    EXPECT_FALSE(DecimalNumber::withLongLong(1)->isFloatingValue());
    EXPECT_TRUE(DecimalNumber::withDouble(1.0)->isEqual(dec("1").get())) << "the flag is no part of the value";
    // This one asks about the value and not the origin.
    EXPECT_TRUE(dec("100")->isIntegral());
    EXPECT_FALSE(dec("2.5")->isIntegral());
    EXPECT_FALSE(DecimalNumber::notANumber()->isIntegral());

    const std::string nines(38, '9');
    // The strict reader wants an optional sign and digits to the end of the text, so a space,
    // point, exponent or trailing letter is refused. It also refuses what it would have to round:
    // 38 nines and a 0 pass because the 0 moves into the exponent, but a 1, 37 zeros and a 1 need
    // 39 digits. 1 with 164 zeros still fits, as 10 to the power 37 times 10 to the power 127.
    struct Case {
        std::string in;
        const char* out; // nullptr: refused
    } cases[] = {
        { "1180591620717411303424", "1180591620717411303424" },
        { "-9223372036854775809", "-9223372036854775809" },
        { "+42", "42" },
        { "007", "7" },
        { "-0", "0" },
        { nines, nullptr },
        { nines + "0", nullptr },
        { "1" + std::string(164, '0'), nullptr },
        { "1" + std::string(165, '0'), nullptr }, // beyond the exponent range
        { "1" + std::string(37, '0') + "1", nullptr }, // 39 significant digits would be rounded
        { "12a", nullptr },
        { "1.5", nullptr },
        { "1e5", nullptr },
        { " 1", nullptr },
        { "", nullptr },
        { "-", nullptr },
    };
    // Rows 5 to 7 expect their own input back. They are found by index, so a row added before them
    // shifts these numbers, and the pointers hold only while the strings in cases stay unchanged.
    cases[5].out = cases[5].in.c_str();
    cases[6].out = cases[6].in.c_str();
    cases[7].out = cases[7].in.c_str();
    for (const auto& c : cases) {
        auto n = DecimalNumber::integerWithString(c.in);
        if (!c.out) {
            EXPECT_FALSE(n) << c.in;
            continue;
        }
        // ASSERT_TRUE ends the test here, because the checks below dereference n.
        ASSERT_TRUE(n) << c.in;
        EXPECT_EQ(text(n), c.out);
        // Stays 'q' even for values beyond 64 bits; a decimal made from a double reports 'd'.
        EXPECT_EQ(n->objCType(), 'q') << c.in;
        EXPECT_FALSE(n->isFloatingPoint());
        EXPECT_TRUE(n->isEqual(dec(c.out).get())) << c.in;
    }
    EXPECT_EQ(DecimalNumber::integerWithString("1180591620717411303424")->longLongValue(), INT64_MAX) << "saturates as any decimal";
}
