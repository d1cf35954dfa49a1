/*
 * Builds a fixed property list of many edge values, compares two object trees strictly, and moves
 * whole files to and from disk. A test writes the list out in some form, reads it back and hands
 * both trees to the comparison, which sorts each pair of objects into a kind, stops at once if the
 * kinds differ, and recurses through arrays and dictionaries. The path grows with each level, so
 * the text returned names the first place that differs.
 */
#include "PlistTestSupport.h"

#include "platform/core/Array.h"
#include "platform/core/Data.h"
#include "platform/core/Date.h"
#include "platform/core/Dictionary.h"
#include "platform/core/Number.h"
#include "platform/core/String.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>

using namespace platform;

namespace plisttest {

Ref<Object> everyKind(bool forOracle)
{
    // Tests index into these lists by position: the Python script expects the emoji string at
    // strings[6], INT64_MIN at integers[10] and UINT64_MAX last. Put new values where those
    // positions hold, or change the script with them.
    std::vector<Ref<Object>> strings = {
        S(""), S("plain"), S("a string longer than fifteen characters"), S("<&> \"quoted\" 'single'"), S("tab\tnew\nline"),
        S("Grüße, 日本語"), S("emoji 😀 outside the BMP"), S("   leading and trailing spaces   "),
    };
    if (!forOracle) {
        strings.push_back(S("carriage\rreturn"));
        strings.push_back(S("control \x01\x1f"));
    }
    // Pairs on either side of the 1, 2 and 4-byte limits, then the signed 64-bit limits; 2^63 is
    // the first value that only the unsigned form can hold.
    std::vector<Ref<Object>> integers = {
        Number::withLongLong(0), Number::withLongLong(1), Number::withLongLong(-1), Number::withLongLong(255), Number::withLongLong(256),
        Number::withLongLong(65535), Number::withLongLong(65536), Number::withLongLong(4294967295ll), Number::withLongLong(4294967296ll),
        Number::withLongLong(INT64_MAX), Number::withLongLong(INT64_MIN), Number::withUnsignedLongLong(uint64_t(INT64_MAX) + 1),
        Number::withUnsignedLongLong(UINT64_MAX),
    };
    // 5e-324 is the smallest subnormal. 0.1 and 1/3 have no exact binary form, and
    // 123456789012345678 lies past 2^53, so it is stored as 123456789012345680.
    std::vector<Ref<Object>> reals = {
        Number::withDouble(0.0), Number::withDouble(0.1), Number::withDouble(-2.5), Number::withDouble(1e300),
        Number::withDouble(5e-324), Number::withDouble(1.0 / 3), Number::withDouble(123456789012345678.0),
    };
    if (!forOracle) {
        reals.push_back(Number::withDouble(std::numeric_limits<double>::quiet_NaN()));
        reals.push_back(Number::withDouble(std::numeric_limits<double>::infinity()));
        reals.push_back(Number::withDouble(-std::numeric_limits<double>::infinity()));
        // Widened to double this is about 0.10000000149, not 0.1, so a writer that shortens it as
        // a float is caught.
        reals.push_back(Number::withFloat(0.1f));
    }
    std::vector<Ref<Object>> dates = {
        Date::withTimeIntervalSinceReferenceDate(0), Date::withTimeIntervalSinceReferenceDate(-86400 * 365.0),
        Date::withTimeIntervalSince1970(1700000000), Date::withTimeIntervalSinceReferenceDate(2000000000),
    };
    if (!forOracle)
        dates.push_back(Date::distantPast());
    std::string bytes;
    // The cast keeps the low eight bits, so i = 37 gives 259 - 256 = 3. As 7 is odd, the first 256
    // steps reach every byte value once, zero included.
    for (int i = 0; i < 300; ++i)
        bytes.push_back(char(i * 7));
    // Lengths 0 to 3 cover each base64 ending: one byte needs two padding signs, two bytes one,
    // three none.
    std::vector<Ref<Object>> data = {
        Data::withBytes(""), Data::withBytes("a"), Data::withBytes("ab"), Data::withBytes("abc"), Data::withBytes(bytes),
    };
    // Twenty entries exceed the 14 that an object's marker byte can count in the binary format, so
    // the longer count form is used.
    std::vector<Dictionary::Entry> many;
    for (int i = 0; i < 20; ++i)
        many.emplace_back(S("key" + std::to_string(i)), Number::withLongLong(i));
    return Dictionary::of({
        { S("strings"), Array::withVector(strings) },
        { S("integers"), Array::withVector(integers) },
        { S("reals"), Array::withVector(reals) },
        { S("booleans"), Array::of({ Number::yes(), Number::no() }) },
        { S("dates"), Array::withVector(dates) },
        { S("data"), Array::withVector(data) },
        { S("empty array"), Array::empty() },
        { S("empty dictionary"), Dictionary::empty() },
        { S("nested"), Array::of({ Array::of({ Array::of({ S("deep") }) }), Dictionary::of({ { S("k"), Dictionary::of({ { S("kk"), S("v") } }) } }) }) },
        { S("twenty keys"), Dictionary::withEntries(many) },
        { S("the same string again"), S("plain") },
        { S("ключ"), S("non-ASCII key") },
    });
}

static std::string kindOf(const Object* o)
{
    // Null gets a kind of its own, so an object present on one side only is reported as a kind
    // mismatch before anything is dereferenced.
    if (!o)
        return "none";
    if (dynamic_cast<const String*>(o))
        return "string";
    if (auto* n = dynamic_cast<const Number*>(o))
        return n->isBoolean() ? "boolean" : n->isFloatingPoint() ? "real" : "integer";
    if (dynamic_cast<const Date*>(o))
        return "date";
    if (dynamic_cast<const Data*>(o))
        return "data";
    if (dynamic_cast<const Array*>(o))
        return "array";
    if (dynamic_cast<const Dictionary*>(o))
        return "dictionary";
    return "other";
}

std::string difference(const Object* expected, const Object* actual, const std::string& path)
{
    std::string ek = kindOf(expected), ak = kindOf(actual);
    if (ek != ak)
        return path + ": expected a " + ek + ", got a " + ak;
    auto differs = [&](const std::string& what) { return path + ": expected " + expected->descriptionUTF8() + ", got " + actual->descriptionUTF8() + what; };
    if (ek == "string")
        return static_cast<const String*>(expected)->units() == static_cast<const String*>(actual)->units() ? "" : differs("");
    if (ek == "boolean" || ek == "integer") {
        auto* e = static_cast<const Number*>(expected);
        auto* a = static_cast<const Number*>(actual);
        return e->unsignedLongLongValue() == a->unsignedLongLongValue() && e->longLongValue() == a->longLongValue() ? "" : differs("");
    }
    if (ek == "real") {
        double e = static_cast<const Number*>(expected)->doubleValue(), a = static_cast<const Number*>(actual)->doubleValue();
        // NaN must match NaN, which == denies, and the sign bit tells -0.0 from 0.0, which ==
        // takes as equal.
        bool same = (std::isnan(e) && std::isnan(a)) || (e == a && std::signbit(e) == std::signbit(a));
        return same ? "" : differs("");
    }
    if (ek == "date") {
        double e = static_cast<const Date*>(expected)->timeIntervalSinceReferenceDate();
        double a = static_cast<const Date*>(actual)->timeIntervalSinceReferenceDate();
        return e == a ? "" : differs(" (" + std::to_string(e) + " vs " + std::to_string(a) + ")");
    }
    if (ek == "data")
        return static_cast<const Data*>(expected)->isEqualToData(*static_cast<const Data*>(actual)) ? "" : differs("");
    if (ek == "array") {
        auto* e = static_cast<const Array*>(expected);
        auto* a = static_cast<const Array*>(actual);
        if (e->count() != a->count())
            return path + ": expected " + std::to_string(e->count()) + " elements, got " + std::to_string(a->count());
        for (size_t i = 0; i < e->count(); ++i)
            if (auto d = difference((*e)[i].get(), (*a)[i].get(), path + "[" + std::to_string(i) + "]"); !d.empty())
                return d;
        return "";
    }
    if (ek == "dictionary") {
        auto* e = static_cast<const Dictionary*>(expected);
        auto* a = static_cast<const Dictionary*>(actual);
        // With equal counts, finding each expected key with an equal value also proves that actual
        // has no extra key. A lookup that yields null is reported as "got a none".
        if (e->count() != a->count())
            return path + ": expected " + std::to_string(e->count()) + " entries, got " + std::to_string(a->count());
        for (auto& [k, v] : *e) {
            std::string key = k->descriptionUTF8();
            if (auto d = difference(v.get(), a->objectForKey(*k).get(), path + "." + key); !d.empty())
                return d;
        }
        return "";
    }
    return path + ": cannot compare " + ek;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // Inserting an empty buffer sets the failbit of s, but str() still gives "", so an empty file
    // and an unopened one look alike to the caller.
    s << in.rdbuf();
    return s.str();
}

bool writeFile(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The length comes from the view, so NUL bytes inside binary lists are written too.
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace plisttest
