#pragma once
// The runtime: classes registered by name, each with a table of selectors for
// its instances and one for the class itself. C++ callers call methods
// directly; the tables serve dynamic callers: the script engines, optional
// delegate operations, key-value lookup and the principal class of a bundle.
//
//   static const Class& cls = Class::define<MyContext>("RBContext", Object::rootClass())
//       .method("checkSyntax", [](MyContext& self, Arguments) { ... })
//       .classMethod("fileExtension", [](Arguments) { ... });

#include "platform/core/Object.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>

namespace platform {

class Class {
public:
    using Method = std::function<Ref<Object>(Object& self, Arguments args)>;
    using ClassMethod = std::function<Ref<Object>(Arguments args)>;
    using Factory = std::function<Ref<Object>()>;

    // The class of every object that registers nothing of its own.
    static Class& root();

    // Registers a new class (or answers the one already registered under that
    // name, so a bundle loaded twice defines nothing twice).
    static Class& define(std::string_view name, const Class& superclass, const std::type_info* type = nullptr);
    template<typename T>
    static Class& define(std::string_view name, const Class& superclass = root())
    {
        return define(name, superclass, &typeid(T));
    }

    // none when nothing of that name is registered.
    static const Class* named(std::string_view name);
    // The registered class for a C++ dynamic type, or none.
    static const Class* forType(const std::type_info& type);

    const std::string& name() const { return m_name; }
    const Class* superclass() const { return m_super; }
    bool isSubclassOf(const Class& other) const;

    Class& addMethod(std::string_view selector, Method m);
    Class& addClassMethod(std::string_view selector, ClassMethod m);
    Class& setFactory(Factory f);

    template<typename T, typename F>
    Class& method(std::string_view selector, F&& f)
    {
        return addMethod(selector, [f = std::forward<F>(f)](Object& self, Arguments args) -> Ref<Object> {
            return f(static_cast<T&>(self), args);
        });
    }

    // Lookup walks the superclass chain.
    const Method* instanceMethod(std::string_view selector) const;
    const ClassMethod* classMethod(std::string_view selector) const;
    bool instancesRespondToSelector(std::string_view selector) const { return instanceMethod(selector) != nullptr; }
    bool respondsToClassSelector(std::string_view selector) const { return classMethod(selector) != nullptr; }

    // Throws NSInvalidArgumentException for an unknown selector.
    Ref<Object> performClassMethod(std::string_view selector, Arguments args = {}) const;
    // A new instance through the factory; none when the class has none.
    Ref<Object> createInstance() const;

    // Number of arguments a selector takes: the count of ':' in it.
    static size_t argumentCount(std::string_view selector);

private:
    Class(std::string name, const Class* super)
        : m_name(std::move(name))
        , m_super(super)
    {
    }

    std::string m_name;
    const Class* m_super;
    std::map<std::string, Method, std::less<>> m_methods;
    std::map<std::string, ClassMethod, std::less<>> m_classMethods;
    Factory m_factory;
};

} // namespace platform
