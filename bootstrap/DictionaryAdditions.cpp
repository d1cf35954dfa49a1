/*
 * Wraps dictionary lookups and stores so that callers can pass a value that may be none without
 * testing it first.
 */
#include "bootstrap/DictionaryAdditions.h"

#include "platform/core/String.h"

using namespace platform;

namespace QuoinObj {

bool hasObjectForKey(const Dictionary& self, const Object& key)
{
    return bool(self.objectForKey(key));
}

Ref<String> debugDescription(const Dictionary& self)
{
    return self.description();
}

void setObjectIfNotNil_forKey(MutableDictionary& self, const Ref<Object>& value, const Ref<Object>& key)
{
    if (value)
        self.setObject_forKey(value, key);
}

void setObjectRemoveIfNil_forKey(MutableDictionary& self, const Ref<Object>& value, const Ref<Object>& key)
{
    // The key is tested before it is dereferenced, so none for both value and key does nothing.
    if (value)
        self.setObject_forKey(value, key);
    else if (key)
        self.removeObjectForKey(*key);
}

} // namespace QuoinObj
