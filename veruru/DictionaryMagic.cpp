/*
 * Serialises a dictionary to XML and encodes those bytes; reading undoes the two steps in reverse
 * order.
 */
#include "veruru/DictionaryMagic.h"

#include "veruru/MagicData.h"

#include "platform/plist/PropertyList.h"

namespace QOSecurity {

using platform::PropertyListSerialization;
using platform::Ref;

Ref<platform::Data> magicData(const platform::Dictionary& self)
{
    Ref<platform::Data> xml = PropertyListSerialization::dataFromPropertyList(self, platform::PropertyListFormat::XML);
    // Stops here because the encoder takes a reference and needs real data.
    if (!xml)
        return nullptr;
    return encodedMagicData(*xml);
}

Ref<platform::Object> dictionaryFromMagicData(const platform::Data& data)
{
    Ref<platform::Data> plain = decodedMagicData(data);
    return PropertyListSerialization::propertyListFromData(*plain, platform::PropertyListMutability::Immutable);
}

} // namespace QOSecurity
