/*
 * Builds property lists in code, writes them as XML or binary through PropertyListSerialization,
 * and checks either the written bytes or what reading them gives back. Round-trip tests go through
 * roundTrip, which reports write and read failures itself and returns the object it read; the
 * caller compares that using difference, where an empty string means equal, or looks at single
 * elements. Writer tests examine the output directly, and mutability tests read one content under
 * several options. The tests share no state, so they can run in any order.
 */
#include "PlistTestSupport.h"

#include "platform/core/Array.h"
#include "platform/core/Date.h"
#include "platform/core/DecimalNumber.h"
#include "platform/core/Dictionary.h"
#include "platform/core/Null.h"
#include "platform/core/Number.h"
#include "platform/core/String.h"
#include "platform/plist/PropertyList.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace platform;
using plisttest::difference;

namespace {

// Writes plist, reads the bytes back and returns the result. GoogleTest's ASSERT macros can't be
// used in a function that returns a value, hence EXPECT plus an early return. After a failure the
// caller gets an empty Ref and must test it before dereferencing.
Ref<Object> roundTrip(const Object& plist, PropertyListFormat format, PropertyListMutability m = PropertyListMutability::Immutable)
{
    PropertyListError error;
    Ref<Data> data = PropertyListSerialization::dataFromPropertyList(plist, format, &error);
    EXPECT_TRUE(data) << error.message;
    if (!data)
        return {};
    // Starts as Text, a format the writer refuses, so the check below fails if the reader leaves
    // detected untouched.
    PropertyListFormat detected = PropertyListFormat::Text;
    Ref<Object> back = PropertyListSerialization::propertyListFromData(*data, m, &detected, &error);
    EXPECT_TRUE(back) << error.message << "\n" << data->stringView();
    EXPECT_EQ(detected, format);
    return back;
}

} // namespace

TEST(PropertyListRoundTrip, EveryKindThroughXMLAndBinary)
{
    Ref<Object> plist = plisttest::everyKind();
    for (auto format : { PropertyListFormat::XML, PropertyListFormat::Binary }) {
        Ref<Object> back = roundTrip(*plist, format);
        EXPECT_EQ(difference(plist.get(), back.get()), "") << (format == PropertyListFormat::XML ? "XML" : "binary");
    }
}

TEST(PropertyListRoundTrip, KindsThatOnlyBinaryKeepsExactly)
{
    // Fractional seconds and the 4-byte float type survive the binary form.
    auto plist = Array::of({ Date::withTimeIntervalSinceReferenceDate(12.375), Number::withFloat(0.1f) });
    auto back = cast<Array>(roundTrip(*plist, PropertyListFormat::Binary));
    ASSERT_TRUE(back);
    EXPECT_EQ(difference(plist.get(), back.get()), "");
    // An equal value read back as a double would differ only in its type code, so that is checked
    // too: 'f' stands for float.
    EXPECT_EQ(cast<Number>((*back)[1])->objCType(), 'f');
    // XML keeps whole seconds, rounded down, and the float's exact value.
    auto xml = cast<Array>(roundTrip(*plist, PropertyListFormat::XML));
    ASSERT_TRUE(xml);
    EXPECT_EQ(cast<Date>((*xml)[0])->timeIntervalSinceReferenceDate(), 12.0);
    // 0.1f widened to double is about 0.10000000149, so XML text of plain 0.1 would fail here.
    EXPECT_EQ(cast<Number>((*xml)[1])->doubleValue(), double(0.1f));
}

TEST(PropertyListRoundTrip, BooleansStayApartFromIntegers)
{
    // Each boolean sits next to the integer of the same value. A writer that merges equal objects
    // must not merge these pairs.
    auto plist = Array::of({ Number::yes(), Number::withLongLong(1), Number::no(), Number::withLongLong(0) });
    for (auto format : { PropertyListFormat::XML, PropertyListFormat::Binary }) {
        auto back = cast<Array>(roundTrip(*plist, format));
        ASSERT_TRUE(back);
        // Comparing Refs compares identity, so the boolean has to come back as the shared yes
        // object itself.
        EXPECT_EQ((*back)[0], Number::yes());
        EXPECT_FALSE(cast<Number>((*back)[1])->isBoolean());
        EXPECT_EQ((*back)[2], Number::no());
        EXPECT_FALSE(cast<Number>((*back)[3])->isBoolean());
    }
}

TEST(PropertyListRoundTrip, LargeListsWidenReferencesAndOffsets)
{
    // 70,000 distinct objects need 4-byte references; long strings and
    // data need counts past the marker.
    std::vector<Ref<Object>> items;
    // Multiplying by 3 gives 0 to 209997 without repeats, so no numbers can be merged and the
    // object count really passes 65535, the limit of 2-byte references.
    for (int i = 0; i < 70000; ++i)
        items.push_back(Number::withLongLong(i * 3));
    // Both lengths exceed 14, the largest count that fits in the marker byte: 300 needs a two-byte
    // count and 70000 a four-byte one.
    items.push_back(S(std::string(70000, 'x')));
    items.push_back(Data::withBytes(std::string(300, '\xff')));
    auto plist = Array::withVector(items);
    auto back = roundTrip(*plist, PropertyListFormat::Binary);
    EXPECT_EQ(difference(plist.get(), back.get()), "");
}

TEST(PropertyListRoundTrip, DictionaryOrderIsKept)
{
    // The keys are in neither ascending nor descending order, so sorting anywhere on the way would
    // show: ascending order would put alpha first, descending order would put it last.
    auto plist = Dictionary::of({ { S("zeta"), S("1") }, { S("alpha"), S("2") }, { S("mid"), S("3") } });
    for (auto format : { PropertyListFormat::XML, PropertyListFormat::Binary }) {
        auto back = cast<Dictionary>(roundTrip(*plist, format));
        ASSERT_TRUE(back);
        // Has to be an assertion, because the lines below index up to entry 2.
        ASSERT_EQ(back->count(), 3u);
        EXPECT_TRUE(cast<String>(back->entries()[0].first)->isEqualToString("zeta"));
        EXPECT_TRUE(cast<String>(back->entries()[2].first)->isEqualToString("mid"));
    }
}

TEST(PropertyListWriter, XMLHasTheStandardShape)
{
    auto plist = Dictionary::of({ { S("a&b"), Array::of({ Number::yes(), Number::withLongLong(-3), Number::withDouble(0.5) }) },
        { S("when"), Date::withTimeIntervalSinceReferenceDate(0) }, { S("bytes"), Data::withBytes("hello") } });
    auto data = PropertyListSerialization::dataFromPropertyList(*plist, PropertyListFormat::XML);
    ASSERT_TRUE(data);
    // The comparison is byte for byte, so tabs, line ends and entry order are all pinned down. The
    // outermost dict's children get one tab, base64 text has the same indent as its data tag, and
    // time interval 0 is the start of 2001.
    EXPECT_EQ(data->stringView(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n"
        "<dict>\n"
        "\t<key>a&amp;b</key>\n"
        "\t<array>\n"
        "\t\t<true/>\n"
        "\t\t<integer>-3</integer>\n"
        "\t\t<real>0.5</real>\n"
        "\t</array>\n"
        "\t<key>when</key>\n"
        "\t<date>2001-01-01T00:00:00Z</date>\n"
        "\t<key>bytes</key>\n"
        "\t<data>\n"
        "\taGVsbG8=\n"
        "\t</data>\n"
        "</dict>\n"
        "</plist>\n");
}

TEST(PropertyListWriter, BinaryIsMinimalAndDeduplicated)
{
    // Two equal strings and two equal numbers are written once each:
    // array, "x", 7 — three objects, one-byte references and offsets.
    auto plist = Array::of({ S("x"), S("x"), Number::withLongLong(7), Number::withLongLong(7) });
    auto data = PropertyListSerialization::dataFromPropertyList(*plist, PropertyListFormat::Binary);
    ASSERT_TRUE(data);
    // The trailer is the last 32 bytes. Its numbers are big-endian, so byte 15 is the low end of
    // the eight-byte object count in bytes 8 to 15.
    const uint8_t* t = data->bytes() + data->length() - 32;
    EXPECT_EQ(t[6], 1); // offset size
    EXPECT_EQ(t[7], 1); // reference size
    EXPECT_EQ(t[15], 3); // object count
    // header 8 + array 5 + "x" 2 + 7 2 + offsets 3 + trailer 32
    EXPECT_EQ(data->length(), 8u + 5 + 2 + 2 + 3 + 32);
}

TEST(PropertyListWriter, DecimalNumbersAreIntegersWhenIntegral)
{
    // The first value is 2^70 and the last is 2^64 - 1, the largest unsigned 64-bit integer. Being
    // whole is not enough to be written as an integer: the value must also fit 64 bits, so the
    // first one becomes a real.
    auto plist = Array::of({ DecimalNumber::decimalNumberWithString(u"1180591620717411303424"),
        DecimalNumber::decimalNumberWithString(u"2.5"), DecimalNumber::decimalNumberWithString(u"-42"),
        DecimalNumber::decimalNumberWithString(u"18446744073709551615") });
    auto data = PropertyListSerialization::dataFromPropertyList(*plist, PropertyListFormat::XML);
    ASSERT_TRUE(data);
    std::string_view xml = data->stringView();
    EXPECT_NE(xml.find("<real>1180591620717411303424</real>"), std::string_view::npos) << xml; // beyond 64 bits
    EXPECT_NE(xml.find("<real>2.5</real>"), std::string_view::npos);
    EXPECT_NE(xml.find("<integer>-42</integer>"), std::string_view::npos);
    EXPECT_NE(xml.find("<integer>18446744073709551615</integer>"), std::string_view::npos);
    auto back = cast<Array>(roundTrip(*plist, PropertyListFormat::Binary));
    ASSERT_TRUE(back);
    // This value is above INT64_MAX, so its unsigned reading has to survive; taken as signed 64
    // bits it would be -1.
    EXPECT_EQ(cast<Number>((*back)[3])->unsignedLongLongValue(), UINT64_MAX);
    EXPECT_EQ(cast<Number>((*back)[2])->longLongValue(), -42);
}

TEST(PropertyListWriter, RefusesWhatIsNoPropertyList)
{
    auto selfContaining = make<MutableArray>();
    selfContaining->addObject(S("x"));
    selfContaining->addObject(selfContaining);
    struct Case {
        const char* name;
        Ref<Object> plist;
        const char* message;
    } cases[] = {
        { "null", Array::of({ Null::null() }), "is not a property-list value" },
        { "number key", Dictionary::of({ { Number::withLongLong(1), S("v") } }), "not a string" },
        { "cycle", selfContaining, "contains itself" },
        { "lone surrogate (XML only)", S(std::string_view()), "" },
    };
    // A high surrogate with no low one after it can't be expressed in UTF-8, which the XML form
    // uses, but it is an ordinary 16-bit unit in binary.
    cases[3].plist = String::fromUTF16(u"a\xD800");
    for (auto& c : cases) {
        for (auto format : { PropertyListFormat::XML, PropertyListFormat::Binary }) {
            PropertyListError error;
            auto data = PropertyListSerialization::dataFromPropertyList(*c.plist, format, &error);
            // A case without message text is one that only XML must refuse. In its XML pass the
            // search below matches at position 0, so just the failure itself is checked.
            if (!*c.message && format == PropertyListFormat::Binary) {
                EXPECT_TRUE(data) << c.name; // UTF-16 carries any code unit
                continue;
            }
            EXPECT_FALSE(data) << c.name;
            EXPECT_NE(error.message.find(c.message), std::string::npos) << c.name << ": " << error.message;
            // The validity query must agree with the writer for the same object and format.
            EXPECT_FALSE(PropertyListSerialization::propertyListIsValidForFormat(*c.plist, format));
        }
    }
    selfContaining->removeAllObjects(); // break the cycle so the array is freed
    PropertyListError error;
    // The string itself is fine; it is the format that is refused, since text can be read but not
    // written.
    EXPECT_FALSE(PropertyListSerialization::dataFromPropertyList(*S("x"), PropertyListFormat::Text, &error));
    EXPECT_FALSE(error.message.empty());
}

TEST(PropertyListMutability, OptionsChooseMutableContainersAndLeaves)
{
    auto plist = Dictionary::of({ { S("list"), Array::of({ S("s"), Data::withBytes("d") }) } });
    auto xml = PropertyListSerialization::dataFromPropertyList(*plist, PropertyListFormat::XML);
    auto bin = PropertyListSerialization::dataFromPropertyList(*plist, PropertyListFormat::Binary);
    // Written by hand because the writer refuses the text format. The content is the same as
    // above: hex 64 is the letter d.
    auto text = Data::withBytes("{ list = ( s, <64> ); }");
    for (const Ref<Data>& data : { xml, bin, text }) {
        auto read = [&](PropertyListMutability m) { return cast<Dictionary>(PropertyListSerialization::propertyListFromData(*data, m)); };
        auto frozen = read(PropertyListMutability::Immutable);
        ASSERT_TRUE(frozen);
        // The mutable classes pass a cast to their plain counterparts, so the successful cast in
        // read doesn't show which kind came back. This check does.
        EXPECT_FALSE(as<MutableDictionary>(frozen));
        auto list = frozen->get<Array>("list");
        ASSERT_TRUE(list);
        EXPECT_FALSE(as<MutableArray>(list));
        EXPECT_FALSE(as<MutableString>((*list)[0]));
        EXPECT_FALSE(as<MutableData>((*list)[1]));

        auto containers = read(PropertyListMutability::MutableContainers);
        EXPECT_TRUE(as<MutableDictionary>(containers));
        EXPECT_TRUE(as<MutableArray>(containers->objectForKey("list")));
        // This option stops at containers, so the string inside stays immutable.
        EXPECT_FALSE(as<MutableString>(containers->get<Array>("list")->firstObject()));

        auto leaves = read(PropertyListMutability::MutableContainersAndLeaves);
        auto leafList = leaves->get<MutableArray>("list");
        ASSERT_TRUE(leafList);
        EXPECT_TRUE(as<MutableString>((*leafList)[0]));
        EXPECT_TRUE(as<MutableData>((*leafList)[1]));
        // Keys stay immutable strings whatever the option.
        EXPECT_FALSE(as<MutableString>(leaves->entries()[0].first));
    }
}

TEST(PropertyListMutability, SharedObjectsAreCopiedForMutableResults)
{
    // The writer stores one "x"; mutable leaves must still be two objects.
    auto plist = Array::of({ S("x"), S("x") });
    auto data = PropertyListSerialization::dataFromPropertyList(*plist, PropertyListFormat::Binary);
    auto shared = cast<Array>(PropertyListSerialization::propertyListFromData(*data));
    // Both slots hold one object, which does no harm while the result is immutable.
    EXPECT_EQ((*shared)[0], (*shared)[1]);
    auto separate = cast<Array>(PropertyListSerialization::propertyListFromData(*data, PropertyListMutability::MutableContainersAndLeaves));
    // Both strings still read "x" here, so the inequality proves two objects. Appending to the
    // first must then leave the second alone; a shared object would read "xy" in both slots.
    EXPECT_NE((*separate)[0], (*separate)[1]);
    as<MutableString>((*separate)[0])->appendUTF8("y");
    EXPECT_TRUE(cast<String>((*separate)[1])->isEqualToString("x"));
}
