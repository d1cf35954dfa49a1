#pragma once
// XMLPropertyListReader: the XML form, tokenised by pugixml (parsed in
// place, text never copied until it becomes an object).

#include "platform/core/Data.h"
#include "platform/plist/PropertyList.h"

namespace platform {

class XMLPropertyListReader {
public:
    // none, with *error ("line L, column C: ...") filled, for bad input.
    static Ref<Object> read(const Data& data, PropertyListMutability mutability, PropertyListError* error);

    static constexpr int MaxDepth = 512;
};

} // namespace platform
