/*
 * Exercises the reader of the text form of property lists: nested values, strings tables, and the
 * wording and position of its errors. Table rows run through text(), which feeds bytes to the
 * general reader and checks the format it detected. Trees are compared with difference(), where an
 * empty string means no difference. The strings-table tests also call stringsTableFromData
 * directly, on bytes in memory and on a file from the test data directory.
 */
#include "PlistTestSupport.h"

#include "platform/core/Array.h"
#include "platform/core/Dictionary.h"
#include "platform/core/String.h"
#include "platform/plist/PropertyList.h"

#include <gtest/gtest.h>

using namespace platform;
using plisttest::difference;

namespace {

Ref<Object> text(std::string_view s, PropertyListError* error = nullptr)
{
    // Starts with a format the input does not have, so the check below passes only if the reader
    // wrote the detected one. After a failed parse the result is null and the format is not
    // checked.
    PropertyListFormat format = PropertyListFormat::XML;
    auto r = PropertyListSerialization::propertyListFromData(*Data::withBytes(s), PropertyListMutability::Immutable, &format, error);
    if (r) {
        EXPECT_EQ(format, PropertyListFormat::Text);
    }
    return r;
}

} // namespace

TEST(TextPropertyList, ReadsTheColourList)
{
    auto colour = cast<Array>(PropertyListSerialization::propertyListFromString(*S("(1,0.5,0,1)")));
    ASSERT_TRUE(colour);
    // Unquoted numbers stay strings: 0.5 arrives as the text "0.5" and becomes a number only when
    // doubleValue() is asked for.
    EXPECT_EQ(difference(Array::of({ S("1"), S("0.5"), S("0"), S("1") }).get(), colour.get()), "");
    EXPECT_FLOAT_EQ(cast<String>((*colour)[1])->doubleValue(), 0.5);
}

TEST(TextPropertyList, ReadsNestedValues)
{
    struct Case {
        const char* text;
        Ref<Object> expected;
    } cases[] = {
        { "{ a = 1; b = (x, \"y z\"); }", Dictionary::of({ { S("a"), S("1") }, { S("b"), Array::of({ S("x"), S("y z") }) } }) },
        { "( )", Array::empty() },
        { "(a, b,)", Array::of({ S("a"), S("b") }) }, // a trailing comma is allowed
        { "{}", Dictionary::empty() },
        { "<0fbd 7777>", Data::withBytes("\x0f\xbd\x77\x77") },
        { "<>", Data::empty() },
        { "\"\"", S("") },
        { "path/to:file.name-1+$_", S("path/to:file.name-1+$_") },
        { "\"\\n\\t\\\"\\\\\\U00e9\\u263A\\101\\7\"", String::fromUTF16(u"\n\t\"\\\u00e9\u263A\u0041\u0007") },
        { "'single \"quoted\"'", S("single \"quoted\"") },
        { "// a comment\n( /* inside */ a, // after\n b )", Array::of({ S("a"), S("b") }) },
        { "{ \"k\"; }", Dictionary::of({ { S("k"), S("k") } }) },
        { "{ list = ( { deep = (1); } ); data = <00>; }",
            Dictionary::of({ { S("list"), Array::of({ Dictionary::of({ { S("deep"), Array::of({ S("1") }) } }) }) }, { S("data"), Data::withBytes(std::string_view("\0", 1)) } }) },
        { "\xEF\xBB\xBF(bom)", Array::of({ S("bom") }) },
        { "(\"Grüße\")", Array::of({ S("Grüße") }) },
    };
    for (auto& c : cases) {
        PropertyListError error;
        // A fresh error for each row, so that a failure prints the reason for this row and not an
        // earlier one.
        auto r = text(c.text, &error);
        EXPECT_EQ(difference(c.expected.get(), r.get()), "") << c.text << " " << error.message;
    }
}

TEST(TextPropertyList, ReadsStringsFiles)
{
    const char* file = "/* Localizable.strings */\n"
                       "\"Hello\" = \"Bonjour\";\n"
                       "// a line comment\n"
                       "\"Quote \\\"me\\\"\" = \"Cite-moi\\n\";\n"
                       "\"Same\";\n"
                       "plain = value;\n";
    // The C++ literal doubles the backslashes, so the reader sees \" and \n as two characters each
    // and must turn them into a quote and a newline.
    auto expected = Dictionary::of({ { S("Hello"), S("Bonjour") }, { S("Quote \"me\""), S("Cite-moi\n") }, { S("Same"), S("Same") },
        { S("plain"), S("value") } });
    auto table = PropertyListSerialization::stringsTableFromData(*Data::withBytes(file));
    EXPECT_EQ(difference(expected.get(), table.get()), "");
    // The general reader recognises a strings table as well.
    EXPECT_EQ(difference(expected.get(), text(file).get()), "");
    // Empty tables are fine; a braced dictionary is accepted.
    EXPECT_EQ(PropertyListSerialization::stringsTableFromData(*Data::withBytes(" // nothing\n"))->count(), 0u);
    EXPECT_EQ(PropertyListSerialization::stringsTableFromData(*Data::withBytes("{ a = b; }"))->count(), 1u);
}

TEST(TextPropertyList, ReadsUTF16StringsFileFromDisk)
{
    // Localizable.strings as such files often are: UTF-16LE with a BOM.
    std::string bytes = plisttest::readFile(FERRULE_TEST_DATA_DIR "/Localizable.strings");
    // Without bytes there is nothing to parse; stopping here keeps that apart from a parse error.
    ASSERT_FALSE(bytes.empty());
    PropertyListError error;
    auto table = PropertyListSerialization::stringsTableFromData(*Data::withBytes(bytes), &error);
    ASSERT_TRUE(table) << error.message;
    EXPECT_EQ(difference(Dictionary::of({ { S("There is a data corruption problem."), S("Les données sont corrompues.") }, { S("OK"), S("D’accord") } }).get(),
                  table.get()),
        "");
}

TEST(TextPropertyList, ErrorsSayWhere)
{
    struct Case {
        const char* text;
        // A part of the expected message, looked up with find(). Lines and columns count from 1:
        // "(1,2" has four characters, so its end is column 5, and in the second line of "{\n  a =
        // ;\n}" the semicolon is the seventh character.
        const char* message;
    } cases[] = {
        { "(1,2", "line 1, column 5: unexpected end of text in the array opened at line 1, column 1" },
        { "", "no property list in empty text" },
        { "   \n  ", "no property list" },
        { "(a b)", "line 1, column 4: expected ',' or ')'" },
        { "{ a = 1 }", "line 1, column 9: expected ';' after the value of \"a\"" },
        { "{\n  a = ;\n}", "line 2, column 7: unexpected ';' where a value belongs" },
        { "\"open", "line 1, column 1: unterminated quoted string" },
        { "<0g>", "unexpected 'g' in <data>" },
        { "<abc>", "odd number of hexadecimal digits" },
        { "(a) b", "after the property list" },
        { "/* never closed", "unterminated /* comment" },
        { "(\"\\U\")", "without hexadecimal digits" },
        { "\"k\" = \"v\"", "missing ';'" },
        { "\xff\xfe\x41", "odd number of bytes" },
        { "(\xc3)", "neither UTF-8 nor UTF-16" },
    };
    for (auto& c : cases) {
        PropertyListError error;
        EXPECT_FALSE(text(c.text, &error)) << c.text;
        EXPECT_NE(error.message.find(c.message), std::string::npos) << c.text << " -> " << error.message;
    }
    PropertyListError error;
    EXPECT_FALSE(PropertyListSerialization::stringsTableFromData(*Data::withBytes("\"a\" = \"b\"\n\"c\" = \"d\";"), &error));
    EXPECT_NE(error.message.find("line 2, column 1: expected ';'"), std::string::npos) << error.message;
}
