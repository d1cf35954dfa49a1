// Any bytes given to the text reader and the strings-table reader: a value
// or an error, never a crash.
#include "platform/core/Dictionary.h"
#include "platform/plist/PropertyList.h"
#include "platform/plist/TextPropertyListReader.h"

#include <cstddef>
#include <cstdint>

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    auto data = Data::withBytes(bytes, size);
    PropertyListError error;
    std::u16string text;
    if (TextPropertyListReader::decode(*data, text, &error)) {
        Ref<Object> plist = TextPropertyListReader(text, PropertyListMutability::MutableContainersAndLeaves).readPropertyList(&error);
        if (plist) {
            auto bin = PropertyListSerialization::dataFromPropertyList(*plist, PropertyListFormat::Binary, &error);
            if (!bin || !PropertyListSerialization::propertyListFromData(*bin))
                __builtin_trap();
        }
    }
    PropertyListSerialization::stringsTableFromData(*data, &error);
    return 0;
}
