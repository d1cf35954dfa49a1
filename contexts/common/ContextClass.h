#pragma once
// Registers a context plug-in's principal class with the runtime: the class
// operations the host sends by name, and the instance operations dynamic
// callers use. A plug-in calls it from a static initialiser, so loading the
// bundle defines the class.

#include "contexts/common/FRContext.h"
#include "platform/core/Class.h"

#include <functional>
#include <typeinfo>

namespace platform {
class Bundle;
}

namespace contexts {

struct ContextClassInfo {
    const char* className;     // "RBContext"
    const char* fileExtension; // "rb", no leading dot
    const char* helpFolder;    // "RBContext Help"
    const char* helpMenuTitle; // "Ruby Context Help"
    const void* bundleAnchor;  // the address of a function of the plug-in
    const std::type_info* type; // the C++ class of its instances
    std::function<Ref<FRContext>(Ref<host::FRService>, host::FRApplication&)> create;
};

// The bundle of the plug-in that registered `className`.
Ref<platform::Bundle> contextBundle(std::string_view className);

platform::Class& registerContextClass(const ContextClassInfo& info);

} // namespace contexts
