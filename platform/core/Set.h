#pragma once
// Set and MutableSet: unordered collections of distinct objects (by isEqual).
// Enumeration follows insertion order, which callers must not rely on.

#include "platform/core/Object.h"

#include <initializer_list>
#include <vector>

namespace platform {

class Array;

class Set : public Object {
public:
    Set() = default;
    static Ref<Set> of(std::initializer_list<Ref<Object>> items);
    static Ref<Set> withArray(const Array& array);

    size_t count() const { return m_items.size(); }
    bool containsObject(const Object* obj) const;
    Ref<Object> member(const Object* obj) const;
    Ref<Object> anyObject() const { return m_items.empty() ? Ref<Object>() : m_items.front(); }
    Ref<Array> allObjects() const;
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

    bool isEqual(const Object* other) const override;
    size_t hash() const override;
    void appendDescription(std::u16string& out, int indent) const override;

protected:
    std::vector<Ref<Object>> m_items;
};

class MutableSet : public Set {
public:
    void addObject(Ref<Object> obj);
    void removeObject(const Object* obj);
    void removeAllObjects() { m_items.clear(); }
};

} // namespace platform
