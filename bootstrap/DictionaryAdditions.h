#pragma once
// QuoinObj dictionary operations for values that may be absent.

#include "platform/core/Dictionary.h"

namespace QuoinObj {

bool hasObjectForKey(const platform::Dictionary& self, const platform::Object& key);
/// The dictionary's ordinary description.
platform::Ref<platform::String> debugDescription(const platform::Dictionary& self);
/// Stores value under key; none leaves the dictionary as it is.
void setObjectIfNotNil_forKey(platform::MutableDictionary& self, const platform::Ref<platform::Object>& value, const platform::Ref<platform::Object>& key);
/// Stores value under key; none removes the key.
void setObjectRemoveIfNil_forKey(platform::MutableDictionary& self, const platform::Ref<platform::Object>& value, const platform::Ref<platform::Object>& key);

} // namespace QuoinObj
