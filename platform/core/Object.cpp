/*
 * Gives every object its default behaviour: memory from the pool, a printable form, selector calls
 * and key lookup. Selector calls, key lookup and kind tests all start from objectClass(), whose
 * Class supplies the method to run. An unknown selector raises in perform but is merely none in
 * valueForKey.
 */
#include "platform/core/Object.h"

#include "platform/core/Class.h"
#include "platform/core/Exception.h"
#include "platform/core/ObjectAllocator.h"
#include "platform/core/String.h"

#include <cstdio>
#include <typeinfo>

namespace platform {

void* Object::operator new(size_t size)
{
    return ObjectAllocator::allocate(size);
}

void Object::operator delete(void* block, size_t size) noexcept
{
    ObjectAllocator::deallocate(block, size);
}

const Class& Object::objectClass() const
{
    if (const Class* cls = Class::forType(typeid(*this)))
        return *cls;
    // A C++ type with no registered Class counts as the root class, so callers get a valid
    // reference either way.
    return Class::root();
}

Ref<String> Object::description() const
{
    std::u16string out;
    appendDescription(out, 0);
    return String::fromUTF16(std::move(out));
}

std::string Object::descriptionUTF8() const
{
    return description()->utf8();
}

void Object::appendDescription(std::u16string& out, int) const
{
    char buf[64];
    std::snprintf(buf, sizeof buf, ": %p>", static_cast<const void*>(this));
    const std::string& name = objectClass().name();
    // Unregistered types also report the root class, so the C++ type name is printed for them
    // instead.
    std::string text = "<" + (&objectClass() == &Class::root() ? std::string(typeid(*this).name()) : name) + buf;
    for (char c : text)
        out.push_back(char16_t(static_cast<unsigned char>(c)));
}

bool Object::respondsToSelector(std::string_view selector) const
{
    return objectClass().instancesRespondToSelector(selector);
}

Ref<Object> Object::perform(std::string_view selector, Arguments args)
{
    const Class& cls = objectClass();
    const Class::Method* m = cls.instanceMethod(selector);
    if (!m)
        Exception::raise(NSInvalidArgumentException, "-[" + cls.name() + " " + std::string(selector) + "]: unrecognized selector sent to instance");
    return (*m)(*this, args);
}

Ref<Object> Object::perform(std::string_view selector, std::initializer_list<Ref<Object>> args)
{
    // Arguments only views the list's array, which is gone once the caller's full expression ends;
    // a method that needs an argument later must keep its own Ref.
    return perform(selector, Arguments(args.begin(), args.size()));
}

Ref<Object> Object::valueForKey(const String& key) const
{
    std::string selector = key.utf8();
    const Class::Method* m = objectClass().instanceMethod(selector);
    if (!m)
        return {};
    return (*m)(const_cast<Object&>(*this), {});
}

Ref<Object> Object::valueForKey(std::string_view key) const
{
    return valueForKey(*String::with(key));
}

bool Object::isKindOfClass(const Class& cls) const
{
    return objectClass().isSubclassOf(cls);
}

bool isEqual(const Object* a, const Object* b)
{
    // Identity comes first, so two nulls are equal and a null against an object is not; past these
    // tests a's own isEqual decides.
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return a->isEqual(b);
}

} // namespace platform
