/*
 * Checks strings that are stored as UTF-16 and built from UTF-8 literals. It covers strict and
 * lossy decoding, comparison and search, replacing and trimming, path handling and the reading of
 * numbers from text. Lengths and positions count UTF-16 code units. Lenient operations return a
 * fallback such as zero or NotFound, whereas an index out of range throws.
 */
#include "platform/core/Array.h"
#include "platform/core/CharacterSet.h"
#include "platform/core/Exception.h"
#include "platform/core/String.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(String, UTF8InAndOut)
{
    EXPECT_EQ(S("héllo €𝄞")->utf8(), "héllo €𝄞");
    EXPECT_EQ(S("𝄞")->length(), 2u); // a surrogate pair
    // The two-byte form would decode to "/" (0x2F), which has a one-byte form and so must be
    // refused. In the last row the literal is split because \xFFb would be read as a single
    // escape.
    struct Case {
        const char* bytes;
        size_t length;
    } invalid[] = {
        { "\xC3", 1 },             // truncated
        { "\xC0\xAF", 2 },         // overlong
        { "\xED\xA0\x80", 3 },     // a surrogate code point
        { "\xF4\x90\x80\x80", 4 }, // past U+10FFFF
        { "a\xFF" "b", 3 },
    };
    for (auto& c : invalid) {
        EXPECT_FALSE(String::fromUTF8(std::string_view(c.bytes, c.length))) << c.bytes;
        // Only the presence of a replacement character is checked, not how many there are.
        EXPECT_EQ(String::fromUTF8Lossy(std::string_view(c.bytes, c.length))->view().find(u'\uFFFD') != std::u16string_view::npos, true);
    }
    // A zero byte is valid text. The length is passed so that the view does not end at it.
    EXPECT_TRUE(String::fromUTF8(std::string_view("a\0b", 3)));
}

TEST(String, ComparisonIsCodeUnitOrder)
{
    // B is 0x42 and a is 0x61, so upper case sorts before lower case.
    EXPECT_EQ(S("B")->compare(*S("a")), OrderedAscending);
    EXPECT_EQ(S("abc")->compare(*S("abc")), OrderedSame);
    EXPECT_EQ(S("abcd")->compare(*S("abc")), OrderedDescending);
    EXPECT_EQ(S("ABC")->caseInsensitiveCompare(*S("abc")), OrderedSame);
    // Ignoring case, the search already matches %d at the start; the exact search has to go on to
    // position 3.
    EXPECT_EQ(S("%d/%D.log")->rangeOfString(*S("%D"), CaseInsensitiveSearch).location, 0u);
    EXPECT_EQ(S("%d/%D.log")->rangeOfString(*S("%D")).location, 3u);
    EXPECT_EQ(S("abc")->rangeOfString(*S("")).location, NotFound);
}

TEST(String, ReplaceAndCase)
{
    // The replacement contains the search text, so the scan must continue after what was inserted
    // or it would never end.
    EXPECT_EQ(S("a-b-c")->stringByReplacingOccurrencesOfString_withString(*S("-"), *S("--"))->utf8(), "a--b--c");
    EXPECT_EQ(S("hello wörld")->uppercaseString()->utf8(), "HELLO WÖRLD");
    EXPECT_EQ(S("ÀB")->lowercaseString()->utf8(), "àb");
    // This set does not include the newline. Trimming from the right stops at it at once, which
    // also keeps the space before it.
    EXPECT_EQ(S(" \tab \n")->stringByTrimmingCharactersInSet(*CharacterSet::whitespace())->utf8(), "ab \n");
}

TEST(String, PathComponents)
{
    struct Case {
        const char* path;
        const char* last;
        const char* extension;
        const char* deletingLast;
        const char* deletingExtension;
    } cases[] = {
        { "/tmp/scratch.tiff", "scratch.tiff", "tiff", "/tmp", "/tmp/scratch" },
        { "/tmp/scratch/", "scratch", "", "/tmp", "/tmp/scratch" },
        { "/", "/", "", "/", "/" },
        { "scratch.tiff", "scratch.tiff", "tiff", "", "scratch" },
        { "Tool.plugin.bak", "Tool.plugin.bak", "bak", "", "Tool.plugin" },
        { "", "", "", "", "" },
    };
    for (auto& c : cases) {
        auto p = S(c.path);
        EXPECT_EQ(p->lastPathComponent()->utf8(), c.last) << c.path;
        EXPECT_EQ(p->pathExtension()->utf8(), c.extension) << c.path;
        EXPECT_EQ(p->stringByDeletingLastPathComponent()->utf8(), c.deletingLast) << c.path;
        EXPECT_EQ(p->stringByDeletingPathExtension()->utf8(), c.deletingExtension) << c.path;
    }
    EXPECT_EQ(S("/tmp")->stringByAppendingPathComponent(*S("x"))->utf8(), "/tmp/x");
    // Joining puts exactly one slash between the parts, whether the pieces bring none, one or two
    // of their own.
    EXPECT_EQ(S("/")->stringByAppendingPathComponent(*S("x"))->utf8(), "/x");
    EXPECT_EQ(S("/a/")->stringByAppendingPathComponent(*S("/b/"))->utf8(), "/a/b");
    // The leading slash counts as a component, next to a and b.
    EXPECT_EQ(S("/a/b")->pathComponents()->count(), 3u);
}

TEST(String, NumericReadings)
{
    // Reading skips leading spaces and stops at the first character that does not fit.
    EXPECT_EQ(S("  42abc")->intValue(), 42);
    EXPECT_EQ(S("-7")->intValue(), -7);
    // Values beyond the 32-bit range are clamped and do not wrap.
    EXPECT_EQ(S("99999999999")->intValue(), INT32_MAX);
    EXPECT_EQ(S("abc")->intValue(), 0);
    EXPECT_DOUBLE_EQ(S("3.75")->doubleValue(), 3.75);
    EXPECT_DOUBLE_EQ(S("7.")->doubleValue(), 7.0);
    // Hexadecimal is not recognised, so only the leading 0 is read; plain strtod would return 16.
    EXPECT_DOUBLE_EQ(S("0x10")->doubleValue(), 0.0);
    EXPECT_DOUBLE_EQ(S("1e3x")->doubleValue(), 1000.0);
    EXPECT_TRUE(S("yes")->boolValue());
    // Leading spaces and zeros are passed over, and the 7 decides.
    EXPECT_TRUE(S(" 007")->boolValue());
    EXPECT_FALSE(S("0")->boolValue());
    EXPECT_FALSE(S("no")->boolValue());
}

TEST(String, RangeErrorsAreExceptions)
{
    EXPECT_THROW(S("abc")->substringFromIndex(4), Exception);
    try {
        // The valid indexes are 0 to 2, so the length itself is already out of range.
        S("abc")->characterAt(3);
        FAIL();
    } catch (const Exception& e) {
        // EXPECT_THROW checks only the type, so the exception is caught by hand to compare its
        // name.
        EXPECT_EQ(e.name(), NSRangeException);
    }
}
