/*
 * Implements an ordered object list and its editable subclass over one vector of references. The
 * vector constructor, addObject, insertion and replacement refuse none, so joining and describing
 * can dereference elements without testing them. Operations that answer another array build a new
 * one with its own vector, but the elements are shared, not cloned. Lookup, removal by value and
 * comparison all go through platform::isEqual, so they work by equality rather than identity.
 */
#include "platform/core/Array.h"

#include "platform/core/Exception.h"
#include "platform/core/String.h"

#include <algorithm>

namespace platform {

// The operation name only prefixes the message. Callers go on to use the reference after this
// returns, so they depend on raise not returning for none.
static void requireObject(const Ref<Object>& obj, const char* operation)
{
    if (!obj)
        Exception::raise(NSInvalidArgumentException, std::string(operation) + ": attempt to insert nil object");
}

static void appendIndent(std::u16string& out, int indent)
{
    out.append(size_t(indent) * 4, u' ');
}

Array::Array(std::vector<Ref<Object>> items)
    : m_items(std::move(items))
{
    // Checks after the vector has been moved in, which covers of(), withVector() and the
    // MutableArray constructor as well, since they all end up here.
    for (auto& item : m_items)
        requireObject(item, "array");
}

Ref<Array> Array::empty() { return make<Array>(); }

Ref<Array> Array::of(std::initializer_list<Ref<Object>> items)
{
    return make<Array>(std::vector<Ref<Object>>(items));
}

const Ref<Object>& Array::objectAtIndex(size_t index) const
{
    // The empty case needs its own wording because size() - 1 would wrap around to the largest
    // size_t.
    if (index >= m_items.size())
        Exception::raise(NSRangeException, "index " + std::to_string(index) + " beyond bounds " + (m_items.empty() ? "for empty array" : "[0 .. " + std::to_string(m_items.size() - 1) + "]"));
    return m_items[index];
}

size_t Array::indexOfObject(const Object* obj) const
{
    // Scans from the front, so among equal elements the lowest index wins.
    for (size_t i = 0; i < m_items.size(); ++i)
        if (platform::isEqual(m_items[i].get(), obj))
            return i;
    return size_t(-1);
}

Ref<Array> Array::copy() const { return make<Array>(m_items); }
Ref<MutableArray> Array::mutableCopy() const { return make<MutableArray>(m_items); }

Ref<Array> Array::subarrayWithRange(size_t location, size_t length) const
{
    // Subtracting instead of adding avoids wrap-around: with 5 elements, location 3 and a huge
    // length, location + length could wrap to a small number, while 5 - 3 = 2 rejects it. Location
    // 5 with length 0 passes and gives an empty array.
    if (location > m_items.size() || length > m_items.size() - location)
        Exception::raise(NSRangeException, "range {" + std::to_string(location) + ", " + std::to_string(length) + "} beyond bounds " + std::to_string(m_items.size()));
    return make<Array>(std::vector<Ref<Object>>(m_items.begin() + long(location), m_items.begin() + long(location + length)));
}

Ref<Array> Array::arrayByAddingObject(const Ref<Object>& obj) const
{
    requireObject(obj, "arrayByAddingObject");
    auto items = m_items;
    items.push_back(obj);
    return make<Array>(std::move(items));
}

Ref<Array> Array::sortedArrayUsingFunction(const std::function<int(const Ref<Object>&, const Ref<Object>&)>& cmp) const
{
    auto items = m_items;
    // The sort needs a strict ordering, so only a negative answer counts as "before"; cmp must
    // answer 0 for equal elements, which then keep their original order.
    std::stable_sort(items.begin(), items.end(), [&](const Ref<Object>& a, const Ref<Object>& b) { return cmp(a, b) < 0; });
    return make<Array>(std::move(items));
}

Ref<String> Array::componentsJoinedByString(const String& separator) const
{
    std::u16string out;
    for (size_t i = 0; i < m_items.size(); ++i) {
        // The separator goes before each element except the first, so one element gets none and an
        // empty array gives an empty string.
        if (i)
            out += separator.units();
        out += m_items[i]->description()->units();
    }
    return String::fromUTF16(std::move(out));
}

bool Array::isEqualToArray(const Array& other) const
{
    if (m_items.size() != other.m_items.size())
        return false;
    for (size_t i = 0; i < m_items.size(); ++i)
        if (!platform::isEqual(m_items[i].get(), other.m_items[i].get()))
            return false;
    return true;
}

bool Array::isEqual(const Object* other) const
{
    // The cast accepts a MutableArray too, so the two kinds are equal when their elements are. A
    // null or non-array argument gives false.
    auto* a = dynamic_cast<const Array*>(other);
    return a && isEqualToArray(*a);
}

// Equal arrays have equal counts, so this agrees with isEqual; arrays of the same length collide,
// and a mutable array's hash changes as it grows or shrinks.
size_t Array::hash() const { return m_items.size(); }

Ref<String> Array::description() const
{
    std::u16string out;
    appendDescription(out, 0);
    return String::fromUTF16(std::move(out));
}

// The caller has already indented the opening parenthesis, so only the elements and the closing
// one are indented here. A nested array at indent 0 starts at 4 spaces, its elements at 8, and its
// closing parenthesis returns to 4. An empty array prints "(", a line break and ")".
void Array::appendDescription(std::u16string& out, int indent) const
{
    out += u"(\n";
    for (size_t i = 0; i < m_items.size(); ++i) {
        appendIndent(out, indent + 1);
        m_items[i]->appendDescription(out, indent + 1);
        if (i + 1 < m_items.size())
            out.push_back(u',');
        out.push_back(u'\n');
    }
    appendIndent(out, indent);
    out.push_back(u')');
}

// MutableArray

Ref<MutableArray> MutableArray::withCapacity(size_t n)
{
    auto a = make<MutableArray>();
    a->m_items.reserve(n);
    return a;
}

void MutableArray::addObject(Ref<Object> obj)
{
    requireObject(obj, "addObject");
    m_items.push_back(std::move(obj));
}

void MutableArray::addObjectsFromArray(const Array& other)
{
    m_items.insert(m_items.end(), other.items().begin(), other.items().end());
}

void MutableArray::insertObject_atIndex(Ref<Object> obj, size_t index)
{
    requireObject(obj, "insertObject:atIndex:");
    // An index equal to the count is allowed and appends.
    if (index > m_items.size())
        Exception::raise(NSRangeException, "index " + std::to_string(index) + " beyond bounds " + std::to_string(m_items.size()));
    m_items.insert(m_items.begin() + long(index), std::move(obj));
}

void MutableArray::removeObjectAtIndex(size_t index)
{
    // Called only for its bounds check; erase on a bad index would be undefined behaviour.
    objectAtIndex(index);
    m_items.erase(m_items.begin() + long(index));
}

void MutableArray::removeLastObject()
{
    if (m_items.empty())
        Exception::raise(NSRangeException, "removeLastObject: array is empty");
    m_items.pop_back();
}

void MutableArray::removeObject(const Object* obj)
{
    // Finding no equal element is not an error; the list just stays as it is.
    std::erase_if(m_items, [&](const Ref<Object>& item) { return platform::isEqual(item.get(), obj); });
}

void MutableArray::replaceObjectAtIndex_withObject(size_t index, Ref<Object> obj)
{
    // Both checks come before the assignment, so a call that raises leaves the old element in
    // place.
    requireObject(obj, "replaceObjectAtIndex:withObject:");
    objectAtIndex(index);
    m_items[index] = std::move(obj);
}

void MutableArray::sortUsingFunction(const std::function<int(const Ref<Object>&, const Ref<Object>&)>& cmp)
{
    std::stable_sort(m_items.begin(), m_items.end(), [&](const Ref<Object>& a, const Ref<Object>& b) { return cmp(a, b) < 0; });
}

} // namespace platform
