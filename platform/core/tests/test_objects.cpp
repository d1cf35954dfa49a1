/*
 * Exercises the object layer: reference counting, numbers, collections, formatting, dates and the
 * runtime class registry. Values are made through factory functions and held in Ref, whose empty
 * state stands for "no object". Lookups and casts that fail return that empty state, while storing
 * it in a collection or calling an unknown selector throws. The tests stand alone, but the class
 * registered in the last one stays findable by name.
 */
#include "platform/core/Array.h"
#include "platform/core/Class.h"
#include "platform/core/Data.h"
#include "platform/core/Date.h"
#include "platform/core/Dictionary.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/core/Null.h"
#include "platform/core/Number.h"
#include "platform/core/Set.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Ref, CountsAndReleases)
{
    // Static because a local class cannot use the automatic variables of the function around it.
    static int destroyed = 0;
    struct Probe : Object {
        ~Probe() override { ++destroyed; }
    };
    {
        Ref<Probe> a = make<Probe>();
        // Converting to a base reference shares the object and adds one to its count.
        Ref<Object> b = a;
        EXPECT_EQ(a->retainCount(), 2u);
        Ref<Probe> c = cast<Probe>(b);
        EXPECT_TRUE(c);
        EXPECT_FALSE(cast<String>(b));
    }
    // Three references pointed at the same object, and it must be destroyed once, when the last of
    // them goes.
    EXPECT_EQ(destroyed, 1);
    Ref<Object> none;
    EXPECT_TRUE(none.isNone());
}

TEST(Number, KeepsTypeCodeAndCompares)
{
    EXPECT_EQ(Number::withInt(3)->objCType(), 'i');
    EXPECT_EQ(Number::withDouble(3.0)->objCType(), 'd');
    EXPECT_EQ(Number::withBool(true)->objCType(), 'c');
    EXPECT_TRUE(Number::withBool(true)->isBoolean());
    // Booleans and chars share the type code 'c', so the code alone cannot tell them apart.
    EXPECT_FALSE(Number::withChar(1)->isBoolean());
    EXPECT_TRUE(Number::withInt(3)->isEqual(Number::withDouble(3.0).get()));
    // Converting either operand to the other's 64-bit type would make the two equal, so the
    // comparison has to take the sign into account.
    EXPECT_EQ(Number::withUnsignedLongLong(UINT64_MAX)->compare(*Number::withLongLong(-1)), OrderedDescending);
    EXPECT_EQ(Number::withDouble(2.5)->stringValue()->utf8(), "2.5");
    // A double cannot hold this value exactly; printing through one would end in 616.
    EXPECT_EQ(Number::withUnsignedLongLong(UINT64_MAX)->stringValue()->utf8(), "18446744073709551615");
}

TEST(Dictionary, KeepsInsertionOrderAndIndexesLargeOnes)
{
    auto d = MutableDictionary::dictionary();
    // Counting down makes insertion order differ from sorted order, so k40 must come first.
    for (int i = 40; i > 0; --i)
        d->setObject_forKey(Number::withInt(i), format("k%d", i));
    // The count stays at 40, since an existing key gets a new value and not a second entry.
    d->setObject_forKey(Number::withInt(0), "k20"); // replaces in place
    EXPECT_EQ(d->count(), 40u);
    EXPECT_EQ(cast<String>(d->allKeys()->objectAtIndex(0))->utf8(), "k40");
    EXPECT_EQ(cast<Number>(d->objectForKey("k20"))->intValue(), 0);
    d->removeObjectForKey("k40");
    EXPECT_FALSE(d->objectForKey("k40"));
    // k1 went in last, so finding it after the first key is removed shows that lookups still match
    // the shifted entries.
    EXPECT_EQ(cast<Number>(d->objectForKey("k1"))->intValue(), 1);
    EXPECT_THROW(d->setObject_forKey(Ref<Object>(), "x"), Exception);
}

TEST(Collections, DescriptionsAreTheTextPropertyListForm)
{
    auto d = Dictionary::of({ { S("a"), Number::withInt(1) }, { S("b"), Array::of({ S("x"), S("y z") }) } });
    // Strings are quoted only where needed: x stands bare, while "y z" has a space. Nested levels
    // indent by four more spaces.
    EXPECT_EQ(d->descriptionUTF8(), "{\n    a = 1;\n    b = (\n        x,\n        \"y z\"\n    );\n}");
    EXPECT_EQ(Array::of({ Null::null() })->descriptionUTF8(), "(\n    <null>\n)");
    EXPECT_EQ(Data::withBytes("\x01\xab\xff", 3)->descriptionUTF8(), "<01abff>");
    // Elements are compared with isEqual, so an integer 1 matches a double 1.
    EXPECT_TRUE(Array::of({ S("a"), Number::withInt(1) })->isEqual(Array::of({ S("a"), Number::withDouble(1) }).get()));
    EXPECT_THROW(MutableArray::array()->addObject(Ref<Object>()), Exception);
    EXPECT_EQ(Set::of({ S("a"), S("a"), S("b") })->count(), 2u);
}

TEST(Format, PrintfConversionsAndObjects)
{
    EXPECT_EQ(formatUTF8("%@ and %@", S("x"), Ref<Object>()), "x and (null)");
    // Width pads on the left with spaces, a minus pads on the right, and a leading 0 pads with
    // zeros: 7, 1 and 5 become "    7", "1  " and "005".
    EXPECT_EQ(formatUTF8("%d|%5d|%-3d|%03d|%x|%X%X", 42, 7, 1, 5, 255, 10, 11), "42|    7|1  |005|ff|AB");
    EXPECT_EQ(formatUTF8("%f,%.2f", 0.25, 1.0), "0.250000,1.00");
    EXPECT_EQ(formatUTF8("%s: %@[%@] 100%%", "Ferrule", S("W"), Number::withInt(3)), "Ferrule: W[3] 100%");
    // Conversions without an argument produce nothing, so only the two literal spaces remain. C's
    // printf has no defined result here.
    EXPECT_EQ(formatUTF8("missing %@ %d"), "missing  ");
    EXPECT_EQ(formatUTF8("%02X ", 0xab), "AB ");
}

TEST(Date, DescriptionAndDistantPast)
{
    EXPECT_EQ(Date::withTimeIntervalSince1970(1205591103)->descriptionUTF8(), "2008-03-15 14:25:03 +0000");
    // The year is padded to four digits.
    EXPECT_EQ(Date::distantPast()->descriptionUTF8(), "0001-01-01 00:00:00 +0000");
    EXPECT_EQ(Date::distantPast()->compare(*Date::withTimeIntervalSince1970(0)), OrderedAscending);
}

TEST(Runtime, ClassesBySelectorAndKey)
{
    struct Greeter : Object {
        Ref<String> name = S("Ada");
    };
    // Returns the registered class by reference, so the methods added below are seen by the later
    // lookup by name.
    Class& cls = Class::define<Greeter>("TestGreeter");
    cls.method<Greeter>("name", [](Greeter& g, Arguments) -> Ref<Object> { return g.name; });
    // The colon is part of the selector and must be given when calling. Arguments are reached by
    // index.
    cls.method<Greeter>("greet:", [](Greeter&, Arguments args) -> Ref<Object> { return format("hello %@", args[0]); });
    cls.addClassMethod("fileExtension", [](Arguments) -> Ref<Object> { return S("rb"); });
    cls.setFactory([] { return Ref<Object>(make<Greeter>()); });

    const Class* found = Class::named("TestGreeter");
    ASSERT_TRUE(found);
    auto obj = found->createInstance();
    ASSERT_TRUE(obj);
    EXPECT_TRUE(obj->respondsToSelector("greet:"));
    EXPECT_FALSE(obj->respondsToSelector("nothing"));
    EXPECT_EQ(cast<String>(obj->perform("greet:", { S("you") }))->utf8(), "hello you");
    // C++ fields cannot be found by name at run time, so the value comes through the method
    // registered as "name".
    EXPECT_EQ(cast<String>(obj->valueForKey("name"))->utf8(), "Ada");
    EXPECT_FALSE(obj->valueForKey("missing"));
    EXPECT_EQ(cast<String>(found->performClassMethod("fileExtension"))->utf8(), "rb");
    // Asking for a missing key gives none, but performing a missing selector throws.
    EXPECT_THROW(obj->perform("nothing"), Exception);
    auto d = Dictionary::of({ { S("name"), S("Bob") } });
    // A dictionary answers the same call from its entries.
    EXPECT_EQ(cast<String>(d->valueForKey("name"))->utf8(), "Bob");
    EXPECT_EQ(Class::named("Nope"), nullptr);
}
