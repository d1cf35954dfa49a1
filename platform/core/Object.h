#pragma once
// Object: the root of the object model. Every value the system passes around
// (strings, numbers, data, dates, collections, plug-in classes, host objects)
// derives from it. Objects are reference counted through Ref<T>; the count is
// atomic so an object may be handed between threads, though the system keeps
// its work on one thread.

#include "platform/core/Ref.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Class;
class String;

enum ComparisonResult : int {
    OrderedAscending = -1,
    OrderedSame = 0,
    OrderedDescending = 1,
};

using Arguments = std::span<const Ref<class Object>>;

class Object {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    // Objects come from the object allocator (ObjectAllocator.h); a derived
    // class's size reaches the sized delete through its virtual destructor.
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size) noexcept;

    void retain() const noexcept { m_refs.fetch_add(1, std::memory_order_relaxed); }
    void release() const noexcept
    {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    uint32_t retainCount() const noexcept { return m_refs.load(std::memory_order_relaxed); }

    // The runtime class of this object (see Class.h). Classes that take part
    // in dynamic dispatch override it through FR_OBJECT_CLASS.
    virtual const Class& objectClass() const;

    virtual bool isEqual(const Object* other) const { return this == other; }
    // The object as a string, or none: the cheap kind test for the most
    // common kind, in equality and key lookups.
    virtual const String* asString() const noexcept { return nullptr; }
    virtual size_t hash() const { return std::hash<const void*>()(this); }

    // The object's description: for strings the text itself, for collections
    // the old text property-list form, otherwise "<ClassName: 0x...>".
    virtual Ref<String> description() const;
    std::string descriptionUTF8() const;

    // Indented description, used when a collection describes its elements.
    virtual void appendDescription(std::u16string& out, int indent) const;

    // Dynamic dispatch through the runtime: a selector such as
    // "readStringOfType:forPasteboard:" looked up in this object's class and
    // its superclasses.
    // Virtual so a proxy for an object in another process forwards them.
    virtual bool respondsToSelector(std::string_view selector) const;
    // Throws NSInvalidArgumentException for an unknown selector.
    virtual Ref<Object> perform(std::string_view selector, Arguments args = {});
    Ref<Object> perform(std::string_view selector, std::initializer_list<Ref<Object>> args);

    // Key-value lookup: the result of a zero-argument method of that name, or
    // none. Dictionary answers its entry instead.
    virtual Ref<Object> valueForKey(const String& key) const;
    Ref<Object> valueForKey(std::string_view key) const;

    bool isKindOfClass(const Class& cls) const;

private:
    mutable std::atomic<uint32_t> m_refs { 1 };
};

bool isEqual(const Object* a, const Object* b);
inline bool isEqual(const Ref<Object>& a, const Ref<Object>& b) { return isEqual(a.get(), b.get()); }

} // namespace platform
