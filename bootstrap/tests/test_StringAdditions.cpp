/*
 * Checks the free functions that trim, filter, substitute and convert strings, mostly by comparing
 * their UTF-8 result with a literal. Several have an immutable form that returns a new string and
 * one that edits a mutable string in place, and the tests show where the two differ. The
 * conversions are tested with malformed and oversized input as well, since they answer with a
 * value rather than an error.
 */
#include "bootstrap/StringAdditions.h"

#include "platform/io/Path.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace QuoinObj;

namespace {

// Takes a sized string, so NUL characters inside the text survive.
Ref<String> U16(std::u16string text) { return String::fromUTF16(std::move(text)); }

Ref<Dictionary> tags(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    auto table = MutableDictionary::dictionary();
    // Entries go in as listed. The chained case below depends on that order: "%A" becomes "%B" and
    // then "done", while the reverse order would stop at "%B".
    for (auto& [tag, value] : entries)
        table->setObject_forKey(S(value), tag);
    return table;
}

} // namespace

TEST(StringAdditions, EmptinessAndAbsolutePaths)
{
    EXPECT_FALSE(isNonEmpty(*S("")));
    EXPECT_TRUE(isNonEmpty(*S(" ")));

    EXPECT_EQ(formAbsolutePathRelativeTo(*S("b/../c"), S("/a"))->utf8(), "/a/c");
    EXPECT_EQ(formAbsolutePathRelativeTo(*S("x"), nullptr)->utf8(), "/x");
    // A leading slash does not replace the base: "/etc" is still placed below "/a".
    EXPECT_EQ(formAbsolutePathRelativeTo(*S("/etc"), S("/a"))->utf8(), "/a/etc");
    EXPECT_EQ(formAbsolutePathRelativeTo(*S("x/"), S("~"))->utf8(), expandTilde("~") + "/x");
}

TEST(StringAdditions, TrimmingKeepsLineBreaksAndInnerSpace)
{
    // The literal is a blank, a tab and then "ab", not the word "tab".
    EXPECT_EQ(stringByTrimmingWhitespace(*S(" \tab \t"))->utf8(), "ab");
    EXPECT_EQ(stringByTrimmingWhitespace(*S("\n a b \n"))->utf8(), "\n a b \n");
    EXPECT_EQ(stringByTrimmingWhitespace(*S("   "))->utf8(), "");

    // The explicit length 5 counts both NULs; without it the text would end at the first one.
    auto withNuls = make<MutableString>(std::u16string(u"\0 ab\0", 5));
    trimWhitespace(*withNuls);
    EXPECT_EQ(withNuls->utf8(), "ab");
    auto blanks = MutableString::fromUTF8Lossy("   ");
    trimWhitespace(*blanks);
    EXPECT_EQ(blanks->length(), 0u);
    // The immutable form leaves NUL characters where they are.
    EXPECT_EQ(stringByTrimmingWhitespace(*U16(std::u16string(u"\0a", 2)))->length(), 2u);
}

TEST(StringAdditions, RemovingCharactersKeepsOthersInOrder)
{
    EXPECT_EQ(stringByRemovingCharactersInSet(*S("a1b2"), *CharacterSet::decimalDigits())->utf8(), "ab");
    EXPECT_EQ(stringByRemovingCharactersInSet(*S("é1ü"), *CharacterSet::decimalDigits())->utf8(), "éü");
}

TEST(StringAdditions, TagsReplaceTheFirstOccurrenceRegardlessOfCase)
{
    auto path = S("%d/%D.log");
    // Matching ignores case, so the tag "%D" finds "%d" first and the later "%D" stays.
    EXPECT_EQ(stringBySubstitutingTags(*path, *tags({ { "%D", "2007-01-02" } }))->utf8(), "2007-01-02/%D.log");
    // A tag with an empty value is skipped, not replaced by nothing.
    EXPECT_EQ(stringBySubstitutingTags(*path, *tags({ { "%D", "" } }))->utf8(), "%d/%D.log");
    EXPECT_EQ(path->utf8(), "%d/%D.log") << "the receiver is unchanged";
    // Later tags see the text as earlier ones left it; an empty tag never matches.
    EXPECT_EQ(stringBySubstitutingTags(*S("%A"), *tags({ { "%A", "%B" }, { "%B", "done" }, { "", "x" } }))->utf8(), "done");

    auto text = MutableString::fromUTF8Lossy("/tmp/%N-%p.log");
    substituteTags(*text, *tags({ { "%N", "Ferrule" }, { "%P", "1234" } }));
    EXPECT_EQ(text->utf8(), "/tmp/Ferrule-1234.log");
}

TEST(StringAdditions, NumberAndTruthReadings)
{
    auto n = numberValue(*S("3.75"));
    EXPECT_TRUE(n->isFloatingPoint());
    EXPECT_DOUBLE_EQ(n->doubleValue(), 3.75);
    // The point alone makes the number floating, even with no digits after it.
    n = numberValue(*S("7."));
    EXPECT_TRUE(n->isFloatingPoint());
    EXPECT_DOUBLE_EQ(n->doubleValue(), 7.0);
    n = numberValue(*S("42"));
    EXPECT_EQ(n->objCType(), 'i');
    EXPECT_EQ(n->intValue(), 42);
    EXPECT_EQ(numberValue(*S("abc"))->intValue(), 0);
    // 99999999999 does not fit in 32 bits and is held at the maximum instead of wrapping.
    EXPECT_EQ(numberValue(*S("99999999999"))->intValue(), INT32_MAX);

    for (const char* yes : { "YES", "yes", "True", "tRuE", "Yes", "1", " 7", "+3", "2" })
        EXPECT_TRUE(boolValue(*S(yes))) << yes;
    // Negative numbers count as false. A blank after the word spoils the match, although one
    // before a number does not.
    for (const char* no : { "0", "-1", "no", "false", "", "yes ", "YES!" })
        EXPECT_FALSE(boolValue(*S(no))) << no;
}

TEST(StringAdditions, HexReadings)
{
    // Only upper-case letters are read as digits here; 'a' gives 0 just like the non-digit 'g'.
    EXPECT_EQ(hex2byte('a'), 0);
    EXPECT_EQ(hex2byte('A'), 10);
    EXPECT_EQ(hex2byte('F'), 15);
    EXPECT_EQ(hex2byte('9'), 9);
    EXPECT_EQ(hex2byte('g'), 0);

    struct Case {
        const char* text;
        std::string bytes;
    } cases[] = {
        { "01abFF", std::string("\x01\xAB\xFF", 3) },
        { "ABC", "\xAB" },
        { "zz", std::string(1, '\0') },
        { "", "" },
        { "01:AB", std::string("\x01\x0A", 2) }, // separators are not skipped
    };
    // Digits are taken in pairs and a single one left over is dropped. "01:AB" splits into "01",
    // ":A" and "B", giving 01 and 0A. Lower case works here, unlike in hex2byte.
    for (const auto& c : cases)
        EXPECT_EQ(reverseHexDump(*S(c.text))->stringView(), c.bytes) << c.text;
}
