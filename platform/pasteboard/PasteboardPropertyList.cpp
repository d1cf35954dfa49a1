// The property-list operations, apart from the rest so that a program that
// never uses them does not need the property-list module.
#include "platform/pasteboard/Pasteboard.h"

#include "platform/plist/PropertyList.h"

namespace platform {

bool Pasteboard::setPropertyList_forType(const Object& plist, const String& type)
{
    auto data = PropertyListSerialization::dataFromPropertyList(plist, PropertyListFormat::XML);
    return data && setData_forType(*data, type);
}

Ref<Object> Pasteboard::propertyListForType(const String& type)
{
    auto data = dataForType(type);
    return data ? PropertyListSerialization::propertyListFromData(*data) : Ref<Object>();
}

} // namespace platform
