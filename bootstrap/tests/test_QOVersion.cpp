/*
 * Checks how version texts are ordered, split into parts and read for a build number in brackets.
 * A table of pairs drives the ordering test, which runs each pair in both directions and, where
 * neither text has the bracketed style, through the static comparison too. The other tests cover
 * the style rule, odd build numbers and the character kinds behind the splitting.
 */
#include "bootstrap/QOVersion.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace QuoinObj;

namespace {

struct VersionCase {
    const char* first;
    const char* second;
    // Exactly -1, 0 or 1; the test also expects the negated value with the two texts swapped.
    int result;
};

// First compared with second, by compare: of two versions.
const VersionCase versionTable[] = {
    { "1.0", "1.0", 0 },
    { "1.9", "1.10", -1 },
    { "2", "10", -1 },
    { "1.0", "1.0.1", -1 },
    { "1.2.0", "1.2", 1 },
    { "1.", "1", 1 },
    { "1.0b3", "1.0", -1 },
    { "1.0 beta", "1.0", -1 },
    { "1.0b3", "1.0b12", -1 },
    { "1.0a2", "1.0b1", -1 },
    { "1.0B", "1.0a", -1 },
    { "1.2a", "1.2.1", -1 },
    { "1..2", "1.2", -1 },
    { "1-2", "1.2", -1 },
    { "1.0", "1.a", 1 },
    { "1.00", "1.0", 0 },
    { " 1.0", "1.0\t", 0 },
    { "", "1.0", -1 },
    { "", "", 0 },
    { "a", "1", -1 },
    { ".1", "1", -1 },
    { "1.2 (345)", "1.3 (300)", 1 },
    { "2.0 (99)", "1.2 (100)", -1 },
    { "1.0 (1.10)", "1.0 (1.9)", -1 },
    { "1.2", "1.2 (345)", 0 },
    { "1.3", "1.2 (345)", 1 },
    { "1.2 (345)", "1.3", -1 },
    // Beyond the worked examples.
    { "1.0 (5)", "9.9 (5)", 0 },
    { "1.0 (0100)", "1.0 (100)", 0 },
    { "1.01", "1.0", 1 },
    { "1.000", "1.0", 0 },
    { "1.99999999999", "1.2147483647", 0 }, // number parts saturate at 32 bits
};

} // namespace

TEST(QOVersion, KnownOrderings)
{
    for (const auto& c : versionTable) {
        auto a = QOVersion::versionWithString(*S(c.first));
        auto b = QOVersion::versionWithString(*S(c.second));
        // When both texts carry a build number it alone decides: "1.2 (345)" is above "1.3 (300)"
        // because 345 is above 300. When only one does, the version text decides, so "1.2" equals
        // "1.2 (345)".
        EXPECT_EQ(a->compare(*b), c.result) << "'" << c.first << "' vs '" << c.second << "'";
        EXPECT_EQ(b->compare(*a), -c.result) << "'" << c.second << "' vs '" << c.first << "'";
        // The static comparison is left out for bracketed texts, whose expected results may rest
        // on the build number.
        if (!a->isNewStyle() && !b->isNewStyle()) {
            EXPECT_EQ(QOVersion::compareVersion_toVersion(*S(c.first), *S(c.second)), c.result) << c.first << " / " << c.second;
        }
    }
}

TEST(QOVersion, StyleAndBuildNumber)
{
    // The opening bracket alone makes the new style; a closing one does not.
    EXPECT_TRUE(QOVersion::versionWithString(*S("1.0 ("))->isNewStyle());
    EXPECT_FALSE(QOVersion::versionWithString(*S("1.0)"))->isNewStyle());
    auto build = QOVersion::versionWithString(*S("3.1 ( 42 )"))->decimalValue();
    ASSERT_TRUE(build);
    EXPECT_EQ(build->intValue(), 42);
    EXPECT_FALSE(QOVersion::versionWithString(*S("3.1"))->decimalValue());
    // With an opening bracket but no digits after it, the build number is present yet not a
    // number, unlike the missing value for "3.1".
    EXPECT_TRUE(QOVersion::versionWithString(*S("1.0 )x("))->decimalValue()->isNotANumber());
    EXPECT_EQ(QOVersion::versionWithString(*S("1.0 (beta)"))->compare(*QOVersion::versionWithString(*S("0.1 (1)"))), -1)
        << "a build number that is not a number orders lowest";

    auto text = MutableString::fromUTF8Lossy("2.0");
    auto version = QOVersion::versionWithString(*text);
    text->appendUTF8(".1");
    EXPECT_EQ(version->stringValue()->utf8(), "2.0") << "the text is copied";
}

TEST(QOVersion, PartsAndCharacterKinds)
{
    auto texts = [](const Array& parts) {
        std::vector<std::string> out;
        for (const auto& p : parts)
            out.push_back(as<String>(p)->utf8());
        return out;
    };
    using Parts = std::vector<std::string>;
    // Neighbouring digits join into one part and so do neighbouring letters, but each full stop
    // stays a part of its own, as the two in "2.0..1" show.
    EXPECT_EQ(texts(*QOVersion::splitVersion(*S("1.10b3"))), Parts({ "1", ".", "10", "b", "3" }));
    EXPECT_EQ(texts(*QOVersion::splitVersion(*S("2.0..1"))), Parts({ "2", ".", "0", ".", ".", "1" }));
    EXPECT_EQ(texts(*QOVersion::splitVersion(*S("..."))), Parts({ ".", ".", "." }));
    EXPECT_EQ(texts(*QOVersion::splitVersion(*S("abc"))), Parts({ "abc" }));
    EXPECT_EQ(QOVersion::splitVersion(*S(""))->count(), 0u);

    struct Kind {
        const char* text;
        // Digits are 0, the full stop is 2, and the letter, blank and hyphen are 1. The hyphen is
        // therefore not a separator.
        int32_t kind;
    } kinds[] = { { "0", 0 }, { "00", 0 }, { "5", 0 }, { "x", 1 }, { " ", 1 }, { ".", 2 }, { "-", 1 } };
    for (const auto& k : kinds)
        EXPECT_EQ(QOVersion::getCharType(*S(k.text)), k.kind) << "'" << k.text << "'";
}
