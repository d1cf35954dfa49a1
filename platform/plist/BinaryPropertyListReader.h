#pragma once
// BinaryPropertyListReader: the bplist00 form. Every count, offset and
// reference is checked against the file before it is used, objects are
// read once each (shared ones are shared again, unless the caller asked
// for mutable objects), and cycles and deep nesting are errors.

#include "platform/core/Data.h"
#include "platform/plist/PropertyList.h"

namespace platform {

class BinaryPropertyListReader {
public:
    // none, with *error ("offset N: ...") filled, for bad input.
    static Ref<Object> read(const Data& data, PropertyListMutability mutability, PropertyListError* error);

    static constexpr int MaxDepth = 512;
};

} // namespace platform
