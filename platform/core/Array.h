/*
 * Offers read access to a list of objects through a base class, with a subclass that edits the
 * same protected vector in place. Since MutableArray is an Array, a reference to the base may
 * still see its contents change; copy() takes a separate list. The bounds-checked accessors raise,
 * while firstObject and lastObject answer none for an empty list.
 */
#pragma once
// Array and MutableArray: ordered lists of objects. Collections never hold
// none: adding none raises NSInvalidArgumentException (use Null::null()).

#include "platform/core/Object.h"

#include <functional>
#include <initializer_list>
#include <vector>

namespace platform {

class IndexSet;

class Array : public Object {
public:
    Array() = default;
    // Takes the vector by value so callers can move it in; raises if an element is none.
    explicit Array(std::vector<Ref<Object>> items);
    static Ref<Array> empty();
    static Ref<Array> of(std::initializer_list<Ref<Object>> items);
    static Ref<Array> withVector(std::vector<Ref<Object>> items) { return make<Array>(std::move(items)); }

    size_t count() const { return m_items.size(); }
    bool isEmpty() const { return m_items.empty(); }
    // NSRangeException past the end.
    const Ref<Object>& objectAtIndex(size_t index) const;
    // Bounds-checked like objectAtIndex, unlike the operator of std::vector.
    const Ref<Object>& operator[](size_t index) const { return objectAtIndex(index); }
    // Answers a new reference by value, so it stays valid after later edits, unlike the reference
    // from objectAtIndex.
    Ref<Object> firstObject() const { return m_items.empty() ? Ref<Object>() : m_items.front(); }
    Ref<Object> lastObject() const { return m_items.empty() ? Ref<Object>() : m_items.back(); }
    bool containsObject(const Object* obj) const { return indexOfObject(obj) != size_t(-1); }
    // Equality by isEqual; -1 (NotFound) when absent.
    size_t indexOfObject(const Object* obj) const;
    // Refers to the live vector, as do begin() and end(). Edits through MutableArray can
    // invalidate iterators and element references taken from it, so do not edit while looping.
    const std::vector<Ref<Object>>& items() const { return m_items; }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

    Ref<Array> copy() const;
    Ref<class MutableArray> mutableCopy() const;
    Ref<Array> subarrayWithRange(size_t location, size_t length) const;
    Ref<Array> arrayByAddingObject(const Ref<Object>& obj) const;
    // Stable sort by a comparator answering -1/0/1.
    Ref<Array> sortedArrayUsingFunction(const std::function<int(const Ref<Object>&, const Ref<Object>&)>& cmp) const;
    Ref<class String> componentsJoinedByString(const class String& separator) const;

    bool isEqualToArray(const Array& other) const;
    bool isEqual(const Object* other) const override;
    size_t hash() const override;
    // The old text property-list form: "(\n    a,\n    b\n)".
    Ref<class String> description() const override;
    void appendDescription(std::u16string& out, int indent) const override;

protected:
    // Holds no none elements. Subclasses reach it directly, so any new method that stores an
    // object must check it first, as the existing single-object mutators do.
    std::vector<Ref<Object>> m_items;
};

// Adds in-place edits and no state of its own. The inherited methods that answer Ref<Array> still
// build plain Arrays; mutableCopy is the one that gives an editable list.
class MutableArray : public Array {
public:
    MutableArray() = default;
    explicit MutableArray(std::vector<Ref<Object>> items)
        : Array(std::move(items))
    {
    }
    static Ref<MutableArray> array() { return make<MutableArray>(); }
    static Ref<MutableArray> withCapacity(size_t n);

    void addObject(Ref<Object> obj);
    void addObjectsFromArray(const Array& other);
    void insertObject_atIndex(Ref<Object> obj, size_t index);
    void removeObjectAtIndex(size_t index);
    void removeLastObject();
    void removeObject(const Object* obj); // every equal element
    void removeAllObjects() { m_items.clear(); }
    void replaceObjectAtIndex_withObject(size_t index, Ref<Object> obj);
    void sortUsingFunction(const std::function<int(const Ref<Object>&, const Ref<Object>&)>& cmp);
    // Changes capacity only, not the count, so the new slots cannot be indexed until objects are
    // added.
    void reserve(size_t n) { m_items.reserve(n); }
};

} // namespace platform
