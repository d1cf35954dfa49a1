// Any bytes given to the XML reader: a property list or an error, never a
// crash; what it reads must write and read back.
#include "platform/plist/PropertyList.h"
#include "platform/plist/XMLPropertyListReader.h"

#include <cstddef>
#include <cstdint>

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    auto data = Data::withBytes(bytes, size);
    PropertyListError error;
    for (auto m : { PropertyListMutability::Immutable, PropertyListMutability::MutableContainersAndLeaves }) {
        Ref<Object> plist = XMLPropertyListReader::read(*data, m, &error);
        if (!plist)
            continue;
        // Strings with lone surrogates or controls may be refused; no crash.
        if (auto bin = PropertyListSerialization::dataFromPropertyList(*plist, PropertyListFormat::Binary, &error))
            if (!PropertyListSerialization::propertyListFromData(*bin))
                __builtin_trap();
        PropertyListSerialization::dataFromPropertyList(*plist, PropertyListFormat::XML, &error);
    }
    return 0;
}
