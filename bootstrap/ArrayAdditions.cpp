/*
 * Selects, sorts and edits arrays by what their elements answer to valueForKey. sortfn is the
 * ordering behind sortedArrayOnKey, while the sorted insertion calls compareValues itself. The
 * selecting functions collect references in a vector and move it into a new array, so the source
 * stays as it was; the functions that take a MutableArray change it in place.
 */
#include "bootstrap/ArrayAdditions.h"

#include "bootstrap/ValueComparison.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/core/Null.h"

using namespace platform;

namespace QuoinObj {

namespace {

constexpr size_t debugDescriptionLimit = 20;

void requireObject(const Ref<Object>& object, const char* operation)
{
    if (!object)
        Exception::raise(NSInvalidArgumentException, std::string("*** -[NSMutableArray ") + operation + "]: attempt to insert nil");
}

} // namespace

int sortfn(const Ref<Object>& a, const Ref<Object>& b, const String& key)
{
    auto left = a->valueForKey(key);
    if (!left)
        return OrderedSame;
    // Only a missing left value is settled here; a missing right one reaches compareValues as a
    // null pointer.
    auto right = b->valueForKey(key);
    return compareValues(*left, right.get());
}

bool hasObjects(const Array& self)
{
    return self.count() != 0;
}

Ref<Object> firstObject(const Array& self)
{
    return self.firstObject();
}

Ref<Array> sortedArrayOnKey(const Array& self, const String& key)
{
    return self.sortedArrayUsingFunction([&](const Ref<Object>& a, const Ref<Object>& b) { return sortfn(a, b, key); });
}

Ref<Array> arrayWithValuesForKey(const Array& self, const String& key)
{
    std::vector<Ref<Object>> values;
    values.reserve(self.count());
    for (const auto& element : self) {
        auto value = element->valueForKey(key);
        // The marker keeps value i in step with element i; skipping a missing value would shift
        // all the later ones.
        values.push_back(value ? value : Ref<Object>(Null::null()));
    }
    return Array::withVector(std::move(values));
}

Ref<Object> objectWithValue_forKey(const Array& self, const Ref<Object>& value, const String& key)
{
    for (const auto& element : self) {
        auto own = element->valueForKey(key);
        // The element's own value is the receiver, so an element without one does not match, even
        // when the value sought is none.
        if (own && own->isEqual(value.get()))
            return element;
    }
    return {};
}

Ref<Array> objectsWithValue_forKey(const Array& self, const Ref<Object>& value, const String& key)
{
    std::vector<Ref<Object>> found;
    for (const auto& element : self) {
        auto own = element->valueForKey(key);
        if (own && own->isEqual(value.get()))
            found.push_back(element);
    }
    return Array::withVector(std::move(found));
}

Ref<Array> subarrayWithIndexSet(const Array& self, const IndexSet& indexes)
{
    std::vector<Ref<Object>> picked;
    picked.reserve(indexes.count());
    for (size_t index : indexes)
        picked.push_back(self.objectAtIndex(index));
    return Array::withVector(std::move(picked));
}

Ref<String> debugDescription(const Array& self)
{
    // An array of exactly 20 elements is described in full; one of 21 shows its first 20 and "[...
    // 21 items]".
    if (self.count() <= debugDescriptionLimit)
        return self.description();
    auto head = self.subarrayWithRange(0, debugDescriptionLimit);
    return format("%@ [... %d items]", head, self.count());
}

void removeFirstObject(MutableArray& self)
{
    if (!self.isEmpty())
        self.removeObjectAtIndex(0);
}

bool addObjectIfNotPresent(MutableArray& self, const Ref<Object>& object)
{
    requireObject(object, "addObject:");
    if (self.containsObject(object.get()))
        return false;
    self.addObject(object);
    return true;
}

bool removeObjectIfPresent(MutableArray& self, const Ref<Object>& object)
{
    // Unlike addObjectIfNotPresent, none is answered with false here instead of an exception.
    if (!object || !self.containsObject(object.get()))
        return false;
    self.removeObject(object.get());
    return true;
}

void insertObject_sortKey_ordering(MutableArray& self, const Ref<Object>& object, const String& key, int32_t ordering)
{
    requireObject(object, "insertObject:atIndex:");
    if (ordering == OrderedAscending || ordering == OrderedDescending) {
        auto value = object->valueForKey(key);
        // An object without a value skips the search and is appended. With keys 1, 3, 5 and
        // ordering -1, a new 3 compares as 1, 0 and then -1, so it goes in at index 2, behind its
        // equal.
        for (size_t i = 0; value && i < self.count(); ++i) {
            auto other = self.objectAtIndex(i)->valueForKey(key);
            if (compareValues(*value, other.get()) == ordering) {
                self.insertObject_atIndex(object, i);
                return;
            }
        }
    }
    self.addObject(object);
}

} // namespace QuoinObj
