// Any bytes given to the binary reader, in every mutability: a property
// list or an error, never a crash, a hang or unbounded memory; what it
// reads must write and read back.
#include "platform/plist/BinaryPropertyListReader.h"
#include "platform/plist/PropertyList.h"

#include <cstddef>
#include <cstdint>

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    auto data = Data::withBytes(bytes, size);
    PropertyListError error;
    for (auto m : { PropertyListMutability::Immutable, PropertyListMutability::MutableContainers,
             PropertyListMutability::MutableContainersAndLeaves }) {
        Ref<Object> plist = BinaryPropertyListReader::read(*data, m, &error);
        if (!plist)
            continue;
        auto bin = PropertyListSerialization::dataFromPropertyList(*plist, PropertyListFormat::Binary, &error);
        if (!bin || !BinaryPropertyListReader::read(*bin, m, &error))
            __builtin_trap(); // what we read we must be able to write and read
        PropertyListSerialization::dataFromPropertyList(*plist, PropertyListFormat::XML, &error);
    }
    return 0;
}
