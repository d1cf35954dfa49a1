#pragma once
// Property-list serialisation: read XML, binary (bplist00) and the old text
// form (also .strings tables); write XML (version 1.0) and binary.
// Values are String, Number (booleans are Number::yes()/no()), Data, Date,
// Array and Dictionary (string keys). A DecimalNumber made from a double is
// written as a real; any other is an integer of all its digits when it is
// whole (the binary form holds 128 bits), else a real. XML dates hold the
// years 1 to 9999.

#include "platform/core/Data.h"
#include "platform/core/Object.h"

#include <string>

namespace platform {

class Dictionary;
class String;

enum class PropertyListFormat { Text, XML, Binary };

enum class PropertyListMutability {
    Immutable,              // every container and string immutable
    MutableContainers,      // arrays and dictionaries mutable
    MutableContainersAndLeaves, // strings and data mutable too
};

// What went wrong, and where: "line 12, column 3: unterminated <string>" for
// XML and text, "offset 1234: ..." for binary.
struct PropertyListError {
    std::string message;
};

class PropertyListSerialization {
public:
    /// Detects the format. none, with *error filled, for input that is not a
    /// property list of any format (never a crash, a hang or unbounded memory).
    static Ref<Object> propertyListFromData(const Data& data, PropertyListMutability mutability = PropertyListMutability::Immutable,
        PropertyListFormat* format = nullptr, PropertyListError* error = nullptr);

    /// none, with *error filled, when the object is not a property list (or
    /// the format is Text, which is read but never written).
    static Ref<Data> dataFromPropertyList(const Object& plist, PropertyListFormat format, PropertyListError* error = nullptr);

    static bool propertyListIsValidForFormat(const Object& plist, PropertyListFormat format);

    /// The old text form from text: "(1,0.5,0,1)", "{ a = 1; b = (x, \"y z\"); }".
    /// Every leaf is a String (or Data for <hex>). A top level of
    /// "key" = "value"; entries reads as a strings table.
    static Ref<Object> propertyListFromString(const String& text, PropertyListMutability mutability = PropertyListMutability::Immutable,
        PropertyListError* error = nullptr);

    /// A .strings table ("key" = "value"; and "key"; entries, comments) from
    /// UTF-8 or UTF-16 (with a byte-order mark) bytes. Empty input gives an
    /// empty dictionary; a braced dictionary is accepted as well.
    static Ref<Dictionary> stringsTableFromData(const Data& data, PropertyListError* error = nullptr);
    static Ref<Dictionary> stringsTableFromString(const String& text, PropertyListError* error = nullptr);
};

} // namespace platform
