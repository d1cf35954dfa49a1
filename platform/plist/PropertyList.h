#pragma once
// Property-list serialisation: read XML, binary (bplist00) and the old text
// form (also .strings tables); write XML (version 1.0) and binary.
// Values are String, Number (booleans are Number::yes()/no()), Data, Date,
// Array and Dictionary (string keys).

#include "platform/core/Data.h"
#include "platform/core/Object.h"

#include <string>

namespace platform {

enum class PropertyListFormat { Text, XML, Binary };

enum class PropertyListMutability {
    Immutable,              // every container and string immutable
    MutableContainers,      // arrays and dictionaries mutable
    MutableContainersAndLeaves, // strings and data mutable too
};

// What went wrong, and where: "line 12, column 3: unterminated <string>".
struct PropertyListError {
    std::string message;
};

class PropertyListSerialization {
public:
    // Detects the format. none, with *error filled, for input that is not a
    // property list of any format (never a crash, a hang or unbounded memory).
    static Ref<Object> propertyListFromData(const Data& data, PropertyListMutability mutability = PropertyListMutability::Immutable,
        PropertyListFormat* format = nullptr, PropertyListError* error = nullptr);

    // none, with *error filled, when the object is not a property list (or
    // the format is Text, which is read but never written).
    static Ref<Data> dataFromPropertyList(const Object& plist, PropertyListFormat format, PropertyListError* error = nullptr);

    static bool propertyListIsValidForFormat(const Object& plist, PropertyListFormat format);
};

} // namespace platform
