// What we write, libplist and Python's plistlib read back as equal values,
// and we read what they write. Neither is used outside the tests.
#include "PlistTestSupport.h"

#include "platform/core/Array.h"
#include "platform/core/Data.h"
#include "platform/core/Date.h"
#include "platform/core/Dictionary.h"
#include "platform/core/Number.h"
#include "platform/core/String.h"
#include "platform/plist/PropertyList.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace platform;
using plisttest::difference;

namespace {

// Owns the root of a libplist tree and frees it with its children, also when a failed ASSERT
// leaves the test early. Do not copy it: both copies would free the same node.
struct PlistNode {
    plist_t node = nullptr;
    ~PlistNode() { plist_free(node); }
};

// "" when the libplist node holds the same value as ours.
std::string compare(const Object* ours, plist_t node, const std::string& path)
{
    // The walk is led by our object. Each branch checks the node's type, or starts from a value
    // that cannot match, before trusting what a getter left behind.
    plist_type t = plist_get_node_type(node);
    if (auto* s = dynamic_cast<const String*>(ours)) {
        char* v = nullptr;
        if (t != PLIST_STRING)
            return path + ": libplist has no string";
        // libplist hands out an allocated copy that the caller must free; got keeps the text
        // beyond that.
        plist_get_string_val(node, &v);
        std::string got = v ? v : "";
        free(v);
        return got == s->utf8() ? "" : path + ": libplist has \"" + got + "\"";
    }
    if (auto* n = dynamic_cast<const Number*>(ours)) {
        if (n->isBoolean()) {
            // 2 equals neither false nor true, so a node of another type fails the comparison
            // without a separate test.
            uint8_t b = 2;
            if (t == PLIST_BOOLEAN)
                plist_get_bool_val(node, &b);
            return b == uint8_t(n->boolValue()) ? "" : path + ": libplist has no equal boolean";
        }
        if (n->isFloatingPoint()) {
            // NAN compares unequal to everything, itself included, so a node of another type
            // fails. For the same reason a NaN of ours could never pass, and the list must come
            // without one.
            double d = NAN;
            if (t == PLIST_REAL)
                plist_get_real_val(node, &d);
            return d == n->doubleValue() ? "" : path + ": libplist has real " + std::to_string(d);
        }
        // libplist 2.2 keeps every integer as 64 unsigned bits.
        uint64_t u = 0;
        if (t != PLIST_UINT)
            return path + ": libplist has no integer";
        plist_get_uint_val(node, &u);
        // Type code 'Q' marks an unsigned 64-bit number. Others go through the signed value, whose
        // cast keeps the bits: -1 is expected as 18446744073709551615.
        uint64_t expected = n->objCType() == 'Q' ? n->unsignedLongLongValue() : uint64_t(n->longLongValue());
        return u == expected ? "" : path + ": libplist has integer " + std::to_string(u);
    }
    if (auto* d = dynamic_cast<const Date*>(ours)) {
        int32_t sec = 0, usec = 0;
        if (t != PLIST_DATE)
            return path + ": libplist has no date";
        plist_get_date_val(node, &sec, &usec);
        // Both sides count from the same reference date, and whole seconds are exact in a double,
        // so == needs no tolerance.
        return double(sec) + usec / 1e6 == d->timeIntervalSinceReferenceDate() ? "" : path + ": libplist has date " + std::to_string(sec);
    }
    if (auto* data = dynamic_cast<const Data*>(ours)) {
        char* v = nullptr;
        uint64_t len = 0;
        if (t != PLIST_DATA)
            return path + ": libplist has no data";
        plist_get_data_val(node, &v, &len);
        // The length test comes first, so memcmp is not called for empty data, where v may be
        // null.
        bool same = len == data->length() && (len == 0 || std::memcmp(v, data->bytes(), len) == 0);
        free(v);
        return same ? "" : path + ": libplist has other data";
    }
    if (auto* a = dynamic_cast<const Array*>(ours)) {
        // Sizes are compared first, which keeps each index below valid for the libplist array.
        if (t != PLIST_ARRAY || plist_array_get_size(node) != a->count())
            return path + ": libplist has no array of " + std::to_string(a->count());
        for (uint32_t i = 0; i < a->count(); ++i)
            if (auto r = compare((*a)[i].get(), plist_array_get_item(node, i), path + "[" + std::to_string(i) + "]"); !r.empty())
                return r;
        return "";
    }
    if (auto* dict = dynamic_cast<const Dictionary*>(ours)) {
        if (t != PLIST_DICT || plist_dict_get_size(node) != dict->count())
            return path + ": libplist has no dictionary of " + std::to_string(dict->count());
        for (auto& [k, v] : *dict) {
            std::string key = static_cast<const String&>(*k).utf8();
            // The item still belongs to the dictionary and must not be freed here. Equal sizes and
            // each of our keys found together mean that libplist holds no extra key.
            plist_t item = plist_dict_get_item(node, key.c_str());
            if (!item)
                return path + ": libplist lacks key " + key;
            if (auto r = compare(v.get(), item, path + "." + key); !r.empty())
                return r;
        }
        return "";
    }
    return path + ": no property-list value";
}

// Our object as a libplist node, for libplist to write.
plist_t toNode(const Object* o)
{
    // Returns a new tree that the caller must free. The object has to be a property-list value:
    // whatever matches no test before the end is taken to be a dictionary.
    if (auto* s = dynamic_cast<const String*>(o))
        return plist_new_string(s->utf8().c_str());
    if (auto* n = dynamic_cast<const Number*>(o)) {
        if (n->isBoolean())
            return plist_new_bool(n->boolValue());
        if (n->isFloatingPoint())
            return plist_new_real(n->doubleValue());
        // -1 and 2^64 - 1 are passed as the same 64 bits, so the node cannot tell them apart;
        // compare derives its expected value by the same rule.
        return plist_new_uint(n->objCType() == 'Q' ? n->unsignedLongLongValue() : uint64_t(n->longLongValue()));
    }
    // The cast drops fractions and needs the date to fit 32 signed bits. The latest one in
    // everyKind, 2,000,000,000 seconds, is under the limit of 2,147,483,647.
    if (auto* d = dynamic_cast<const Date*>(o))
        return plist_new_date(int32_t(d->timeIntervalSinceReferenceDate()), 0);
    if (auto* d = dynamic_cast<const Data*>(o))
        return plist_new_data(reinterpret_cast<const char*>(d->bytes()), d->length());
    if (auto* a = dynamic_cast<const Array*>(o)) {
        plist_t node = plist_new_array();
        // Appending hands the child to the parent node, as setting a dictionary item does, so
        // freeing the root frees the whole tree.
        for (auto& item : *a)
            plist_array_append_item(node, toNode(item.get()));
        return node;
    }
    auto* dict = dynamic_cast<const Dictionary*>(o);
    plist_t node = plist_new_dict();
    for (auto& [k, v] : *dict)
        plist_dict_set_item(node, static_cast<const String&>(*k).utf8().c_str(), toNode(v.get()));
    return node;
}

Ref<Data> write(const Object& plist, PropertyListFormat format)
{
    PropertyListError error;
    auto data = PropertyListSerialization::dataFromPropertyList(plist, format, &error);
    // An ASSERT would not compile here, since it returns without a value and this function returns
    // data.
    EXPECT_TRUE(data) << error.message;
    return data;
}

} // namespace

TEST(LibplistOracle, ReadsWhatWeWrite)
{
    Ref<Object> plist = plisttest::everyKind(true);
    auto xml = write(*plist, PropertyListFormat::XML);
    // The node starts out null, so the ASSERT after parsing catches a parse that produced nothing
    // before compare looks into the tree.
    PlistNode fromXML;
    plist_from_xml(reinterpret_cast<const char*>(xml->bytes()), uint32_t(xml->length()), &fromXML.node);
    ASSERT_TRUE(fromXML.node);
    EXPECT_EQ(compare(plist.get(), fromXML.node, "$"), "");

    auto bin = write(*plist, PropertyListFormat::Binary);
    PlistNode fromBin;
    plist_from_bin(reinterpret_cast<const char*>(bin->bytes()), uint32_t(bin->length()), &fromBin.node);
    ASSERT_TRUE(fromBin.node);
    EXPECT_EQ(compare(plist.get(), fromBin.node, "$"), "");
}

// The list goes through toNode, is written by libplist in both forms, and is read by our reader,
// which must also detect the form. The result is compared with the node rather than with the
// original list, because the node is what libplist was asked to write.
TEST(LibplistOracle, WeReadWhatItWrites)
{
    Ref<Object> plist = plisttest::everyKind(true);
    PlistNode node { toNode(plist.get()) };
    for (bool binary : { false, true }) {
        char* bytes = nullptr;
        uint32_t length = 0;
        if (binary)
            plist_to_bin(node.node, &bytes, &length);
        else
            plist_to_xml(node.node, &bytes, &length);
        ASSERT_TRUE(bytes);
        PropertyListError error;
        PropertyListFormat format;
        auto ours = PropertyListSerialization::propertyListFromData(*Data::withBytes(bytes, length), PropertyListMutability::Immutable, &format, &error);
        // libplist allocated this buffer. It is freed once parsing is over and before the next
        // ASSERT, which could leave the test.
        free(bytes);
        ASSERT_TRUE(ours) << error.message;
        // The format is declared without a value, so it is read only after ours is known to be
        // non-null.
        EXPECT_EQ(format, binary ? PropertyListFormat::Binary : PropertyListFormat::XML);
        // Read back, our value must be the one libplist was given.
        EXPECT_EQ(compare(ours.get(), node.node, "$"), "") << (binary ? "binary" : "XML");
        if (!binary)
            continue;
        // libplist 2.2 writes every integer as unsigned bits, so compare
        // the binary form to the original exactly only where that agrees.
        EXPECT_EQ(difference(plist.get(), ours.get()), "");
    }
}

TEST(PythonOracle, PlistlibReadsWhatWeWriteAndWeReadWhatItWrites)
{
    const char* python = "/usr/bin/python3";
    if (access(python, X_OK) != 0)
        GTEST_SKIP() << "no " << python;
    namespace fs = std::filesystem;
    // The process id gives test processes running at the same time separate directories.
    fs::path dir = fs::temp_directory_path() / ("plist-oracle-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The script depends on the order of this list: it checks integers[10], the last integer,
    // strings[6] and both booleans.
    Ref<Object> plist = plisttest::everyKind(true);
    ASSERT_TRUE(plisttest::writeFile(dir / "ours.xml", write(*plist, PropertyListFormat::XML)->stringView()));
    ASSERT_TRUE(plisttest::writeFile(dir / "ours.bin", write(*plist, PropertyListFormat::Binary)->stringView()));
    // plistlib reads both, finds them equal, and writes both forms back.
    const char* script = R"(import plistlib, sys, os
d = sys.argv[1]
x = plistlib.load(open(os.path.join(d, 'ours.xml'), 'rb'))
b = plistlib.load(open(os.path.join(d, 'ours.bin'), 'rb'))
if x != b:
    sys.exit('XML and binary differ')
if x['integers'][-1] != 2**64 - 1 or x['integers'][10] != -2**63 or x['booleans'] != [True, False]:
    sys.exit('wrong values: %r' % (x['integers'], ))
if x['strings'][6] != 'emoji \U0001F600 outside the BMP':
    sys.exit('wrong string %r' % x['strings'][6])
plistlib.dump(x, open(os.path.join(d, 'python.xml'), 'wb'), fmt=plistlib.FMT_XML, sort_keys=False)
plistlib.dump(x, open(os.path.join(d, 'python.bin'), 'wb'), fmt=plistlib.FMT_BINARY, sort_keys=False)
)";
    ASSERT_TRUE(plisttest::writeFile(dir / "oracle.py", script));
    std::string command = std::string(python) + " " + (dir / "oracle.py").string() + " " + dir.string();
    // sys.exit with a message ends Python with status 1, as does an uncaught exception, so 0 means
    // that every check passed and both files were written.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const char* name : { "python.xml", "python.bin" }) {
        std::string bytes = plisttest::readFile(dir / name);
        PropertyListError error;
        auto back = PropertyListSerialization::propertyListFromData(*Data::withBytes(bytes), PropertyListMutability::Immutable, nullptr, &error);
        ASSERT_TRUE(back) << name << ": " << error.message;
        // Stricter than the script's own check: in Python 1 == True, so a boolean read as an
        // integer would pass there, but it would be written back as an integer and reported here
        // as another kind.
        EXPECT_EQ(difference(plist.get(), back.get()), "") << name;
    }
    // Reached only if no ASSERT failed; otherwise the directory stays, with the files written so
    // far.
    fs::remove_all(dir);
}
