/*
 * Keeps a process-wide registry of classes, found by name or by C++ dynamic type, and answers
 * selector lookups on them. Lookups go up the superclass chain, so a class needs to store just
 * what it adds or overrides. Registered classes are not removed, so the references and raw
 * superclass pointers handed out here stay valid for the life of the process.
 */
#include "platform/core/Class.h"

#include "platform/core/Exception.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace platform {

namespace {

struct Registry {
    std::mutex lock; // bundles may be loaded from any thread
    // Owns the classes; byType points to them. Several C++ types may lead to one class.
    std::map<std::string, std::unique_ptr<Class>, std::less<>> byName;
    std::unordered_map<std::type_index, Class*> byType;
};

Registry& registry()
{
    static Registry* r = new Registry; // never destroyed: classes outlive static teardown
    return *r;
}

} // namespace

Class& Class::root()
{
    static Class* rootClass = [] {
        auto& r = registry();
        auto* cls = new Class("Object", nullptr);
        r.byName.emplace("Object", std::unique_ptr<Class>(cls));
        r.byType.emplace(std::type_index(typeid(Object)), cls);
        return cls;
    }();
    return *rootClass;
}

Class& Class::define(std::string_view name, const Class& superclass, const std::type_info* type)
{
    // Must come before the lock. The initialiser in root() fills the registry without locking,
    // which holds because define, named and forType each wait for it to finish first.
    root();
    auto& r = registry();
    std::lock_guard guard(r.lock);
    Class* cls;
    // A known name keeps its class and its first superclass; the superclass passed now is ignored.
    if (auto it = r.byName.find(name); it != r.byName.end()) {
        cls = it->second.get();
    } else {
        cls = new Class(std::string(name), &superclass);
        r.byName.emplace(std::string(name), std::unique_ptr<Class>(cls));
    }
    if (type)
        r.byType[std::type_index(*type)] = cls;
    return *cls;
}

const Class* Class::named(std::string_view name)
{
    root();
    auto& r = registry();
    std::lock_guard guard(r.lock);
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : it->second.get();
}

const Class* Class::forType(const std::type_info& type)
{
    root();
    auto& r = registry();
    std::lock_guard guard(r.lock);
    auto it = r.byType.find(std::type_index(type));
    return it == r.byType.end() ? nullptr : it->second;
}

bool Class::isSubclassOf(const Class& other) const
{
    for (const Class* c = this; c; c = c->m_super)
        if (c == &other)
            return true;
    return false;
}

Class& Class::addMethod(std::string_view selector, Method m)
{
    m_methods.insert_or_assign(std::string(selector), std::move(m));
    return *this;
}

Class& Class::addClassMethod(std::string_view selector, ClassMethod m)
{
    m_classMethods.insert_or_assign(std::string(selector), std::move(m));
    return *this;
}

Class& Class::setFactory(Factory f)
{
    m_factory = std::move(f);
    return *this;
}

// The nearest class wins, which is how a subclass overrides a selector. The pointer leads into the
// map's own node, so later additions do not move it.
const Class::Method* Class::instanceMethod(std::string_view selector) const
{
    for (const Class* c = this; c; c = c->m_super)
        if (auto it = c->m_methods.find(selector); it != c->m_methods.end())
            return &it->second;
    return nullptr;
}

const Class::ClassMethod* Class::classMethod(std::string_view selector) const
{
    for (const Class* c = this; c; c = c->m_super)
        if (auto it = c->m_classMethods.find(selector); it != c->m_classMethods.end())
            return &it->second;
    return nullptr;
}

Ref<Object> Class::performClassMethod(std::string_view selector, Arguments args) const
{
    const ClassMethod* m = classMethod(selector);
    if (!m)
        Exception::raise(NSInvalidArgumentException, "+[" + m_name + " " + std::string(selector) + "]: unrecognized selector sent to class");
    return (*m)(args);
}

// A class without a factory uses the nearest one above it.
Ref<Object> Class::createInstance() const
{
    for (const Class* c = this; c; c = c->m_super)
        if (c->m_factory)
            return c->m_factory();
    return {};
}

// "setObject:forKey:" gives 2, "checkSyntax" gives 0.
size_t Class::argumentCount(std::string_view selector)
{
    return size_t(std::count(selector.begin(), selector.end(), ':'));
}

} // namespace platform
