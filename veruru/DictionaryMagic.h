#pragma once
// QOSecurity for dictionaries: a dictionary kept as magic data, written as
// an XML property list.

#include "platform/core/Data.h"
#include "platform/core/Dictionary.h"

namespace QOSecurity {

// none when the dictionary is not a property list.
platform::Ref<platform::Data> magicData(const platform::Dictionary& self);
// The property list read (any format, immutable containers) from the
// decoded bytes; not checked to be a dictionary; none when it does not
// parse. Decoding exceptions pass through.
platform::Ref<platform::Object> dictionaryFromMagicData(const platform::Data& data);

} // namespace QOSecurity
