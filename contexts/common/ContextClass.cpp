/*
 * Keeps a process-wide table from class name to registration record, and defines runtime classes
 * whose class methods answer from it. The record is stored before the class is defined. Each class
 * method captures just the name and looks the record up when it is called, so it sees the latest
 * registration under that name. The instance methods forward to the FRContext object that receives
 * them.
 */
#include "contexts/common/ContextClass.h"

#include "contexts/common/ContextSupport.h"
#include "platform/appkit/Application.h"
#include "platform/io/Bundle.h"
#include "platform/core/Number.h"

#include <map>
#include <mutex>

namespace contexts {

using platform::Arguments;
using platform::Object;

namespace {

struct ClassState {
    ContextClassInfo info;
    Ref<String> scriptTemplate; // read once, handed out as copies
};

// The transparent comparison lets a string_view be looked up without building a std::string.
std::map<std::string, ClassState, std::less<>>& classes()
{
    // Built on first use and never deleted, so a static initialiser in another source file finds
    // it ready and a lookup during exit still works.
    static auto* m = new std::map<std::string, ClassState, std::less<>>;
    return *m;
}

// Null for an unregistered name. The pointer stays good while other classes are added, because map
// nodes do not move.
ClassState* stateFor(std::string_view name)
{
    auto it = classes().find(name);
    return it == classes().end() ? nullptr : &it->second;
}

} // namespace

Ref<platform::Bundle> contextBundle(std::string_view className)
{
    ClassState* state = stateFor(className);
    return state ? bundleContainingAddress(state->info.bundleAnchor) : Ref<platform::Bundle>();
}

platform::Class& registerContextClass(const ContextClassInfo& info)
{
    std::string name = info.className;
    // Registering a name again replaces its record and drops the cached template with it.
    classes().insert_or_assign(name, ClassState { info, {} });
    platform::Class& cls = platform::Class::define(name, platform::Class::root(), info.type);

    cls.addClassMethod("contextDidFinishLoading", [name](Arguments) -> Ref<Object> {
        ClassState* state = stateFor(name);
        auto app = platform::cast<host::FRApplication>(platform::Application::shared());
        if (state && app)
            app->addHelpFolder_menuTitle_contextPlugIn(String::with(state->info.helpFolder), String::with(state->info.helpMenuTitle), contextBundle(name));
        return {};
    });
    cls.addClassMethod("syntaxDictionary", [name](Arguments) -> Ref<Object> {
        auto bundle = contextBundle(name);
        return readSyntaxDictionary(bundle.get());
    });
    cls.addClassMethod("scriptTemplate", [name](Arguments) -> Ref<Object> {
        ClassState* state = stateFor(name);
        if (!state)
            return {};
        // Only a successful read fills the slot; after a failed one it stays null and the next
        // call tries again.
        if (!state->scriptTemplate) {
            auto bundle = contextBundle(name);
            state->scriptTemplate = readScriptTemplate(bundle.get());
        }
        // A new mutable string each time: the caller may change it.
        return state->scriptTemplate ? Ref<Object>(state->scriptTemplate->mutableCopy()) : Ref<Object>();
    });
    cls.addClassMethod("fileExtension", [name](Arguments) -> Ref<Object> {
        ClassState* state = stateFor(name);
        return state ? String::with(state->info.fileExtension) : Ref<String>();
    });
    cls.addClassMethod("initWithService:hostApplication:", [name](Arguments args) -> Ref<Object> {
        ClassState* state = stateFor(name);
        auto service = args.size() > 0 ? platform::cast<host::FRService>(args[0]) : Ref<host::FRService>();
        auto app = args.size() > 1 ? platform::cast<host::FRApplication>(args[1]) : Ref<host::FRApplication>();
        // A missing argument, or one whose cast gives null, ends here with a null answer, so
        // create runs only with a service and an application.
        if (!state || !service || !app)
            return {};
        return state->info.create(service, *app);
    });

    cls.method<FRContext>("service", [](FRContext& c, Arguments) -> Ref<Object> { return c.service(); });
    cls.method<FRContext>("canCheckSyntax", [](FRContext& c, Arguments) -> Ref<Object> { return platform::Number::withBool(c.canCheckSyntax()); });
    cls.method<FRContext>("checkSyntax", [](FRContext& c, Arguments) -> Ref<Object> { return platform::Number::withBool(c.checkSyntax()); });
    return cls;
}

} // namespace contexts
