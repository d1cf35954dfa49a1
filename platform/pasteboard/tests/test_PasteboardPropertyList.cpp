/*
 * Stores arrays and dictionaries on a pasteboard as property lists and reads them back, comparing
 * by value. It also checks that unsuitable objects and unreadable text give false or nothing.
 */
#include "PasteboardTestSupport.h"

#include "platform/core/Dictionary.h"
#include "platform/core/Number.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/pasteboard/PasteboardTypes.h"

using namespace platform;

class PasteboardPropertyListTest : public pbtest::RuntimeDirectoryTest { };

TEST_F(PasteboardPropertyListTest, StoredAsXMLAndReadBackWhateverTheKind)
{
    auto pb = Pasteboard::pasteboardWithName(*S("plist"));
    pb->declareTypes_owner(*Array::of({ S(NSFilenamesPboardType), S("dict") }), {});
    auto files = Array::of({ S("/tmp/a b"), S("/tmp/\u00e9") });
    // Nesting the array in the dictionary takes a string, a number and a container through the
    // same round trip.
    auto dict = Dictionary::of({ { S("n"), Number::withInt(3) }, { S("list"), files } });
    ASSERT_TRUE(pb->setPropertyList_forType(*files, *S(NSFilenamesPboardType)));
    ASSERT_TRUE(pb->setPropertyList_forType(*dict, *S("dict")));

    // The string getter shows the stored bytes as they are, and so reveals the XML form.
    EXPECT_NE(pb->stringForType(*S("dict"))->utf8().find("<?xml"), std::string::npos);
    auto back = pb->propertyListForType(*S(NSFilenamesPboardType));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqual(files.get()));
    auto backDict = pb->propertyListForType(*S("dict"));
    ASSERT_TRUE(backDict);
    EXPECT_TRUE(backDict->isEqual(dict.get()));
}

TEST_F(PasteboardPropertyListTest, WhatIsNotAPropertyListIsRefusedOrNone)
{
    auto pb = Pasteboard::pasteboardWithName(*S("plist"));
    pb->declareTypes_owner(*Array::of({ S("t") }), {});
    EXPECT_FALSE(pb->setPropertyList_forType(*pb, *S("t"))) << "a pasteboard is no property list";
    // The refused call must leave the declared type without a value.
    EXPECT_FALSE(pb->dataForType(*S("t")));
    // Storing this as a plain string works, since it is not parsed then. The unclosed dictionary
    // shows up only when it is read as a property list.
    pb->setString_forType(*S("<plist><dict><key>x</key>"), *S("t"));
    EXPECT_FALSE(pb->propertyListForType(*S("t")));
    EXPECT_FALSE(pb->propertyListForType(*S("unlisted")));
}
