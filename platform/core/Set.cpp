/*
 * Keeps distinct objects in a plain vector and finds them by linear search with isEqual. member is
 * the search that addObject uses, through containsObject, to turn duplicates away, and that
 * isEqual uses to compare two sets. Filling a set therefore takes time quadratic in its size.
 */
#include "platform/core/Set.h"

#include "platform/core/Array.h"
#include "platform/core/Exception.h"

namespace platform {

Ref<Set> Set::of(std::initializer_list<Ref<Object>> items)
{
    auto s = make<MutableSet>();
    for (auto& i : items)
        s->addObject(i);
    return s;
}

Ref<Set> Set::withArray(const Array& array)
{
    auto s = make<MutableSet>();
    for (auto& i : array)
        s->addObject(i);
    return s;
}

Ref<Object> Set::member(const Object* obj) const
{
    for (auto& i : m_items)
        if (platform::isEqual(i.get(), obj))
            return i;
    return {};
}

bool Set::containsObject(const Object* obj) const { return bool(member(obj)); }

Ref<Array> Set::allObjects() const { return make<Array>(m_items); }

bool Set::isEqual(const Object* other) const
{
    auto* s = dynamic_cast<const Set*>(other);
    if (!s || s->count() != count())
        return false;
    // Members are distinct and the counts match, so finding each of ours in the other set is
    // enough; order plays no part.
    for (auto& i : m_items)
        if (!s->containsObject(i.get()))
            return false;
    return true;
}

// Equal sets have equal counts, so this agrees with isEqual whatever the order, but sets of the
// same size all collide.
size_t Set::hash() const { return m_items.size(); }

void Set::appendDescription(std::u16string& out, int indent) const
{
    out += u"{(\n";
    for (size_t i = 0; i < m_items.size(); ++i) {
        out.append(size_t(indent + 1) * 4, u' ');
        m_items[i]->appendDescription(out, indent + 1);
        if (i + 1 < m_items.size())
            out.push_back(u',');
        out.push_back(u'\n');
    }
    out.append(size_t(indent) * 4, u' ');
    out += u")}";
}

void MutableSet::addObject(Ref<Object> obj)
{
    if (!obj)
        Exception::raise(NSInvalidArgumentException, "addObject: attempt to insert nil");
    // The member already present stays, and an equal newcomer is dropped without an error.
    if (!containsObject(obj.get()))
        m_items.push_back(std::move(obj));
}

void MutableSet::removeObject(const Object* obj)
{
    std::erase_if(m_items, [&](const Ref<Object>& i) { return platform::isEqual(i.get(), obj); });
}

} // namespace platform
