#pragma once
// QuoinObj array operations: selection, sorting and description by a key,
// where an element's value for a key is the runtime's key-value lookup
// (a dictionary answers its entry).

#include "platform/core/Array.h"
#include "platform/core/IndexSet.h"
#include "platform/core/String.h"

namespace QuoinObj {

/// a's value for key compared with b's by the first value's comparison;
/// OrderedSame when a has no value.
int sortfn(const platform::Ref<platform::Object>& a, const platform::Ref<platform::Object>& b, const platform::String& key);

bool hasObjects(const platform::Array& self);
/// The element at index 0, or none.
platform::Ref<platform::Object> firstObject(const platform::Array& self);
platform::Ref<platform::Array> sortedArrayOnKey(const platform::Array& self, const platform::String& key);
/// One value per element; the null marker where an element has none.
platform::Ref<platform::Array> arrayWithValuesForKey(const platform::Array& self, const platform::String& key);
platform::Ref<platform::Object> objectWithValue_forKey(const platform::Array& self, const platform::Ref<platform::Object>& value, const platform::String& key);
platform::Ref<platform::Array> objectsWithValue_forKey(const platform::Array& self, const platform::Ref<platform::Object>& value, const platform::String& key);
/// NSRangeException for an index at or past the end.
platform::Ref<platform::Array> subarrayWithIndexSet(const platform::Array& self, const platform::IndexSet& indexes);
/// The ordinary description, or that of the first 20 elements and
/// " [... <count> items]" for a longer array.
platform::Ref<platform::String> debugDescription(const platform::Array& self);

void removeFirstObject(platform::MutableArray& self);
/// NSInvalidArgumentException for none.
bool addObjectIfNotPresent(platform::MutableArray& self, const platform::Ref<platform::Object>& object);
/// Removes every equal element.
bool removeObjectIfPresent(platform::MutableArray& self, const platform::Ref<platform::Object>& object);
/// Inserts before the first element the object orders before (-1) or after
/// (1); any other ordering appends. NSInvalidArgumentException for none.
void insertObject_sortKey_ordering(platform::MutableArray& self, const platform::Ref<platform::Object>& object, const platform::String& key, int32_t ordering);

} // namespace QuoinObj
