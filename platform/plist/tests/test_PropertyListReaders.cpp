/*
 * Feeds XML, text and binary bytes to the property-list reader and checks the values it returns or
 * the error it reports. Input goes through read, with xml wrapping a body in a document and
 * HandMadeBinary assembling binary lists byte by byte. Several tests are tables of input and
 * expected result walked by one loop, so a new case there is just a new row. The hostile-input
 * tests probe limits: nesting depth, counts and offsets the file can't back up, cut-off files, and
 * shared containers that would expand exponentially. Expected messages are matched as substrings.
 */
#include "PlistTestSupport.h"

#include "platform/core/Array.h"
#include "platform/core/Data.h"
#include "platform/core/Date.h"
#include "platform/core/Dictionary.h"
#include "platform/core/Number.h"
#include "platform/core/String.h"
#include "platform/plist/PropertyList.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace platform;
using plisttest::difference;

namespace {

// Passes null for the detected format, which these tests don't look at; the reader tells the form
// from the bytes. An empty Ref means failure, and the reason is in error if one was given.
Ref<Object> read(std::string_view bytes, PropertyListError* error = nullptr, PropertyListMutability m = PropertyListMutability::Immutable)
{
    return PropertyListSerialization::propertyListFromData(*Data::withBytes(bytes), m, nullptr, error);
}

std::string xml(std::string_view body) { return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + std::string(body) + "\n</plist>\n"; }

// Lays out a binary list by hand: objects in order, then the offset table
// and the trailer, so tests can say exactly what a hostile file claims.
struct HandMadeBinary {
    // Each entry is one complete encoded object, marker included. Its index is the number by which
    // other objects refer to it.
    std::vector<std::string> objects;
    // These widths go into the trailer unchecked. References inside the objects must already be
    // encoded with refSize bytes each, or the reader will split them differently.
    unsigned refSize = 1;
    unsigned offsetSize = 1;
    uint64_t top = 0;

    // Encodes v big-endian, filling from the last byte back: be(258, 2) gives 01 02. High bytes
    // that don't fit in size are dropped.
    static std::string be(uint64_t v, unsigned size)
    {
        std::string s(size, '\0');
        for (unsigned i = size; i-- > 0; v >>= 8)
            s[i] = char(v & 0xFF);
        return s;
    }
    // Zero means the true object count; another value makes the trailer claim that many instead.
    std::string build(uint64_t claimedObjects = 0) const
    {
        std::string out = "bplist00", table;
        for (auto& o : objects) {
            // The offset is taken before the object is appended, so the first one is 8, right
            // after the header.
            table += be(out.size(), offsetSize);
            out += o;
        }
        uint64_t tableOffset = out.size();
        out += table;
        // Six zero bytes, the two widths and three eight-byte numbers add up to the 32-byte
        // trailer. Its fields are found by their distance from the end of the file, so nothing may
        // follow it.
        out += std::string(6, '\0') + char(offsetSize) + char(refSize);
        out += be(claimedObjects ? claimedObjects : objects.size(), 8) + be(top, 8) + be(tableOffset, 8);
        return out;
    }
};

// The plist must be one that binary can hold, because the result is used directly. The bytes are
// copied into a string since data is released on return.
std::string binaryOf(const Object& plist)
{
    auto data = PropertyListSerialization::dataFromPropertyList(plist, PropertyListFormat::Binary);
    return std::string(data->stringView());
}

} // namespace

TEST(XMLPropertyListReader, ReadsWhatOtherWritersProduce)
{
    // Whitespace counts inside a string but is ignored around an integer, so " 0x10 " reads as 16.
    // CR LF becomes a single newline, 1e400 overflows to infinity, and of two entries with the
    // same key the later one wins.
    struct Case {
        const char* body;
        Ref<Object> expected;
    } cases[] = {
        { "<string>a<![CDATA[<b>&]]>c</string>", S("a<b>&c") },
        { "<string>&lt;&amp;&gt;&quot;&apos;&#x263A;&#65;</string>", String::fromUTF16(u"<&>\"'\u263AA") },
        { "<string> </string>", S(" ") },
        { "<string/>", S("") },
        { "<string>line\r\nbreak</string>", S("line\nbreak") },
        { "<dict>\n<!-- a comment -->\n<key>k</key>\n<!-- another -->\n<integer> 0x10 </integer>\n</dict>", Dictionary::of({ { S("k"), Number::withLongLong(16) } }) },
        { "<array><integer>18446744073709551615</integer><integer>-9223372036854775808</integer><integer>+5</integer></array>",
            Array::of({ Number::withUnsignedLongLong(UINT64_MAX), Number::withLongLong(INT64_MIN), Number::withLongLong(5) }) },
        { "<array><real>inf</real><real>-infinity</real><real>+1.5</real><real>1e400</real><real>3</real></array>",
            Array::of({ Number::withDouble(INFINITY), Number::withDouble(-INFINITY), Number::withDouble(1.5), Number::withDouble(INFINITY), Number::withDouble(3) }) },
        { "<date>2001-01-01T00:00:01.5Z</date>", Date::withTimeIntervalSinceReferenceDate(1.5) },
        { "<data>\n  aGVs\n  bG8=\n</data>", Data::withBytes("hello") },
        { "<data>aGVsbG8</data>", Data::withBytes("hello") }, // padding left off
        { "<data></data>", Data::empty() },
        { "<dict><key>dup</key><string>1</string><key>dup</key><string>2</string></dict>", Dictionary::of({ { S("dup"), S("2") } }) },
    };
    for (auto& c : cases) {
        PropertyListError error;
        auto r = read(xml(c.body), &error);
        EXPECT_EQ(difference(c.expected.get(), r.get()), "") << c.body << " " << error.message;
    }
    // No declaration, no doctype: just <plist>.
    EXPECT_EQ(difference(S("x").get(), read("<plist><string>x</string></plist>").get()), "");
    // UTF-16 with a byte-order mark.
    std::u16string doc = u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?><plist><string>\u00e9t\u00e9</string></plist>";
    // Each 16-bit unit is split low byte first, giving little-endian UTF-16: the mark U+FEFF
    // becomes FF FE, which tells the reader the byte order.
    std::string le;
    for (char16_t c : doc)
        le += char(c & 0xFF), le += char(c >> 8);
    PropertyListError error;
    EXPECT_EQ(difference(S("été").get(), read(le, &error).get()), "") << error.message;
}

// The reader decodes references itself: the XML parser's values end at a
// NUL, which a string may hold.
TEST(XMLPropertyListReader, DecodesReferencesWithoutCuttingStringsAtNUL)
{
    // Expected text is a string_view with an explicit length where it holds a NUL, because a plain
    // literal would be cut there. Unknown or malformed references stay as typed, and CDATA content
    // is not decoded: the fifth row keeps its inner &amp; while the one before it becomes &.
    struct Case {
        const char* body;
        std::string_view text;
    } cases[] = {
        { "<string>x&#x0;y</string>", std::string_view("x\0y", 3) },
        { "<string>&#0;&#00;</string>", std::string_view("\0\0", 2) },
        { "<string>&lt;&gt;&amp;&quot;&apos;</string>", "<>&\"'" },
        { "<string>&#233;t&#xE9;&#x1F600;</string>", "\u00e9t\u00e9\U0001F600" },
        { "<string>a&amp;<![CDATA[&amp;]]>&#x41;</string>", "a&&amp;A" },
        { "<string>&nbsp; &; &#; &#xZ; & alone</string>", "&nbsp; &; &#; &#xZ; & alone" },
        { "<integer>&#52;2</integer>", "42" },
    };
    for (const auto& c : cases) {
        PropertyListError error;
        auto back = read(xml(c.body), &error);
        ASSERT_TRUE(back) << c.body << ": " << error.message;
        // The integer row gives no string, so its description is compared instead; &#52; is the
        // digit 4, making 42.
        std::string got = as<String>(back) ? as<String>(back)->utf8() : back->descriptionUTF8();
        EXPECT_EQ(got, c.text) << c.body;
    }
    // The keys are a NUL b, a NUL c and plain a. Cut at the NUL, all three would be "a" and the
    // dictionary would end up with one entry.
    auto dict = cast<Dictionary>(read(xml("<dict><key>a&#0;b</key><integer>1</integer><key>a&#0;c</key><integer>2</integer>"
                                          "<key>a</key><integer>3</integer></dict>")));
    ASSERT_TRUE(dict);
    EXPECT_EQ(dict->count(), 3u) << "keys that differ after a NUL are not merged";
}

TEST(XMLPropertyListReader, ErrorsSayLineAndColumn)
{
    struct Case {
        std::string doc;
        const char* message;
    } cases[] = {
        { xml("<dict><key>a</key></dict>"), "line 3, column 7: <key> a has no value" },
        { xml("<dict>\n\t<string>x</string>\n</dict>"), "line 4, column 2: <dict> holds <string> where a <key> belongs" },
        { xml("<dict><key>a</key><key>b</key></dict>"), "followed by another <key>" },
        { xml("<integer>12x</integer>"), "line 3, column 1: <integer> holds \"12x\", not a whole number" },
        { xml("<integer>1" + std::string(37, '0') + "1</integer>"), "has more digits than a number holds" },
        { xml("<integer>0x10000000000000000</integer>"), "beyond 64 bits" },
        { xml("<string>&#xD800;</string>"), "&#xD800; is no Unicode character" },
        { xml("<string>&#1114112;</string>"), "is no Unicode character" },
        { xml("<integer>-0x8000000000000001</integer>"), "below the 64-bit range" },
        { xml("<integer></integer>"), "not a whole number" },
        { xml("<real>1.5.5</real>"), "not a number" },
        { xml("<date>2001-13-01T00:00:00Z</date>"), "not a date" },
        { xml("<date>2001-01-01 00:00:00</date>"), "not a date" },
        { xml("<data>@@@@</data>"), "not base64 (at character 0)" },
        { xml("<data>a</data>"), "not base64" },
        { xml("<foo/>"), "<foo> is not a property-list element" },
        { xml("<key>k</key>"), "<key> outside a <dict>" },
        { xml("<string>a<b/></string>"), "<string> holds an element <b>" },
        { xml("<string>\xff</string>"), "not valid UTF-8" },
        { xml(""), "<plist> holds no value" },
        { xml("<true/><false/>"), "<plist> holds a second value <false>" },
        { xml("<string>a</dict>"), "line 3, column 12: XML: Start-end tags mismatch" },
        { "<?xml version=\"1.0\"?>\n<plist><array><string>x</string>", "XML:" },
        { "<?xml version=\"1.0\"?>\n", "No document element" },
        { "<plist><true/></plist><plist/>", "a second top-level element" },
    };
    for (auto& c : cases) {
        PropertyListError error;
        EXPECT_FALSE(read(c.doc, &error)) << c.doc;
        EXPECT_NE(error.message.find(c.message), std::string::npos) << c.doc << "\n-> " << error.message;
    }
}

TEST(HostileInput, DeepNestingIsAnErrorInEveryForm)
{
    // Far beyond the limit of 512, so a reader that recursed without counting levels would risk
    // running out of stack instead of returning an error.
    const int depth = 100000;
    std::string deepXML = "<?xml version=\"1.0\"?><plist>";
    for (int i = 0; i < depth; ++i)
        deepXML += "<array>";
    for (int i = 0; i < depth; ++i)
        deepXML += "</array>";
    deepXML += "</plist>";
    std::string deepText(depth, '(');
    deepText += std::string(depth, ')');
    // The braces are never closed. The depth error must therefore come on the way down, before the
    // reader could notice the missing ends.
    std::string deepDict;
    for (int i = 0; i < depth; ++i)
        deepDict += "{a=";
    HandMadeBinary bin;
    // There are 100001 objects of up to 5 bytes each, too many for 2-byte references and too large
    // for 2-byte offsets.
    bin.refSize = 4;
    bin.offsetSize = 4;
    // Object i is an array whose single element is object i + 1, and the empty array added after
    // the loop ends the chain.
    for (int i = 0; i < depth; ++i)
        bin.objects.push_back("\xA1" + HandMadeBinary::be(uint64_t(i + 1), 4));
    bin.objects.push_back("\xA0");
    for (const std::string& doc : { deepXML, deepText, deepDict, bin.build() }) {
        PropertyListError error;
        EXPECT_FALSE(read(doc, &error));
        EXPECT_NE(error.message.find("nesting deeper than 512 levels"), std::string::npos) << error.message;
    }
    // 500 levels are fine.
    std::string ok(500, '(');
    ok += std::string(500, ')');
    EXPECT_TRUE(read(ok));
}

TEST(HostileInput, BinaryClaimsAreCheckedAgainstTheFile)
{
    std::string valid = binaryOf(*Array::of({ S("a"), Number::withLongLong(1) }));
    // Overwrites bytes in place, so the length stays the same and one field changes at a time.
    // Counted from the end, the trailer holds the offset size at 26, the reference size at 25, the
    // object count at 24, the top object at 16 and the table offset at 8; 33 is the last byte of
    // the offset table.
    auto patched = [&](size_t fromEnd, std::string bytes) {
        std::string s = valid;
        s.replace(s.size() - fromEnd, bytes.size(), bytes);
        return s;
    };
    // Object 0 holds object 1 and object 1 holds object 0. The explicit lengths matter because a
    // 00 byte would otherwise end the literal.
    HandMadeBinary cycle;
    cycle.objects = { std::string("\xA1\x01", 2), std::string("\xA1\x00", 2) };
    // The low half F of the marker says that the count follows as an integer object, and 13
    // introduces an eight-byte one. Reserving room for the claimed count before checking it would
    // ask for 2^60 slots.
    HandMadeBinary hugeArray;
    hugeArray.objects = { "\xAF\x13" + HandMadeBinary::be(1ull << 60, 8) };
    HandMadeBinary badRef;
    badRef.objects = { std::string("\xA1\x07", 2) };
    // A dictionary with one pair, whose key and value are both object 1, the integer 5.
    HandMadeBinary numberKey;
    numberKey.objects = { std::string("\xD1\x01\x01", 3), std::string("\x10\x05", 2) };
    HandMadeBinary wideInt;
    wideInt.objects = { "\x14" + HandMadeBinary::be(INT64_MAX, 8) + HandMadeBinary::be(UINT64_MAX, 8) }; // 2**127 - 1: 39 digits
    // UTF-16 units take two bytes, so this claims 2^63 bytes, more than a signed 64-bit size can
    // express.
    HandMadeBinary hugeString;
    hugeString.objects = { "\x6F\x13" + HandMadeBinary::be(1ull << 62, 8) };
    // 5F announces a count in the next object, but 23 starts an eight-byte real.
    HandMadeBinary badCount;
    badCount.objects = { std::string("\x5F\x23", 2) + HandMadeBinary::be(0, 8) };
    HandMadeBinary nullObject;
    nullObject.objects = { std::string("\x00", 1) };

    struct Case {
        const char* name;
        std::string file;
        const char* message;
    } cases[] = {
        { "2^60 objects", patched(24, HandMadeBinary::be(1ull << 60, 8)), "object count 1152921504606846976 does not fit" },
        { "top object past the end", patched(16, HandMadeBinary::be(99, 8)), "top object 99 is not one of" },
        { "offset table outside", patched(8, HandMadeBinary::be(1ull << 40, 8)), "offset table at" },
        { "offset size 9", patched(26, "\x09"), "offset size 9" },
        { "reference size 0", patched(25, std::string("\x00", 1)), "reference size 0" },
        { "object offset out of range", patched(33, "\xFF"), "outside the object area" },
        { "reference cycle", cycle.build(), "contains itself" },
        { "array of 2^60 elements", hugeArray.build(), "claims 1152921504606846976 elements" },
        { "string of 2^62 units", hugeString.build(), "claims" },
        { "reference out of range", badRef.build(), "reference to object 7 of 1" },
        { "non-string key", numberKey.build(), "not a string" },
        { "integer beyond 38 digits", wideInt.build(), "has more digits than a number holds" },
        { "count that is no integer", badCount.build(), "not an integer" },
        { "null object", nullObject.build(), "not a property-list value" },
        { "wrong version", "bplist01" + valid.substr(8), "not a bplist00 header" },
        { "too short", "bplist00", "too short" },
    };
    for (auto& c : cases) {
        PropertyListError error;
        EXPECT_FALSE(read(c.file, &error)) << c.name;
        EXPECT_NE(error.message.find(c.message), std::string::npos) << c.name << " -> " << error.message;
        // Searching backwards from position 0 can only match at the start, so this checks that
        // each message begins with the offset of the trouble.
        EXPECT_EQ(error.message.rfind("offset ", 0), 0u) << c.name << " -> " << error.message;
    }
}

TEST(HostileInput, EveryTruncationOfEveryFormIsAnError)
{
    Ref<Object> plist = plisttest::everyKind();
    for (auto format : { PropertyListFormat::XML, PropertyListFormat::Binary }) {
        std::string whole(PropertyListSerialization::dataFromPropertyList(*plist, format)->stringView());
        // The complete document must be readable first, or the failing prefixes would prove
        // nothing about truncation.
        ASSERT_TRUE(read(whole));
        // Below 8 bytes a binary prefix is no binary list; "bplis" is text.
        for (size_t n = format == PropertyListFormat::Binary ? 8 : 0; n < whole.size(); ++n) {
            // Declared inside the loop so that a message left by an earlier prefix can't satisfy
            // the check below.
            PropertyListError error;
            // A prefix that ends inside trailing whitespace is still whole.
            if (whole.find_first_not_of(" \t\n", n) == std::string::npos)
                break;
            EXPECT_FALSE(read(std::string_view(whole).substr(0, n), &error)) << "prefix of " << n << " bytes";
            EXPECT_FALSE(error.message.empty());
        }
    }
}

TEST(HostileInput, SharedContainersCannotExplodeMutableResults)
{
    // Object k is an array holding object k+1 twice: 64 levels describe
    // 2^64 leaves. Immutable results share; mutable ones hit the budget.
    HandMadeBinary dag;
    // The last array, object 63, refers twice to object 64, the string "x" added after the loop.
    // The numbers fit one byte, matching the default refSize.
    for (int k = 0; k < 64; ++k)
        dag.objects.push_back(std::string("\xA2", 1) + char(k + 1) + char(k + 1));
    dag.objects.push_back("\x51x");
    std::string file = dag.build();
    // The clock covers both reads and both writes, so a step that visits every path rather than
    // every object would overrun the limit at the end.
    auto start = std::chrono::steady_clock::now();
    Ref<Object> shared = read(file);
    ASSERT_TRUE(shared);
    PropertyListError error;
    EXPECT_FALSE(read(file, &error, PropertyListMutability::MutableContainers));
    EXPECT_NE(error.message.find("expand far beyond"), std::string::npos) << error.message;
    // Writing it back: binary shares again (65 objects); XML cannot share
    // and refuses instead of spelling out 2^64 elements.
    auto bin = PropertyListSerialization::dataFromPropertyList(*shared, PropertyListFormat::Binary, &error);
    ASSERT_TRUE(bin) << error.message;
    // This is the low byte of the big-endian count: 64 arrays plus one string. A larger count
    // would mean that the sharing was lost.
    EXPECT_EQ(bin->bytes()[bin->length() - 17], 65); // the object count
    EXPECT_FALSE(PropertyListSerialization::dataFromPropertyList(*shared, PropertyListFormat::XML, &error));
    EXPECT_NE(error.message.find("shared containers would spell out"), std::string::npos) << error.message;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(BinaryPropertyListReader, ReadsUIDsAsTheirDictionaryForm)
{
    HandMadeBinary uid;
    // 80 marks a UID stored in one byte, and 2A is 42. The reader turns it into a dictionary with
    // the single number under CF$UID.
    uid.objects = { std::string("\x80\x2A", 2) };
    auto r = cast<Dictionary>(read(uid.build()));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->get<Number>("CF$UID")->longLongValue(), 42);
}
