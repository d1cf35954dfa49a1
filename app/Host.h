#pragma once
// One host session: the application object, the loaded context plug-ins and
// the user's services, set up the way every subcommand that runs or shows
// services needs them.

#include "app/ContextRegistry.h"
#include "app/FerruleApplication.h"
#include "app/ServiceLibrary.h"

#include <memory>
#include <optional>

namespace app {

class Host {
public:
    explicit Host(const std::string& servicesDirectory);

    FerruleApplication& application() { return *m_application; }
    ContextRegistry& contexts() { return m_contexts; }
    const ServiceLibrary& library() const { return *m_library; }
    // The loaded context plug-in for scripts with that extension, or none
    // with *error.
    const LoadedContext* loadedContext(const std::string& extension, std::string* error);

    // The context that runs the service, or none with *error.
    Ref<contexts::FRContext> contextFor(const Ref<ServiceRecord>& service, std::string* error);

    // The name the host serves under: the defaults setting
    // "Ferrule:ConnectionName", else "Ferrule".
    static Ref<String> connectionName();

private:
    Ref<FerruleApplication> m_application;
    ContextRegistry m_contexts;
    std::optional<ServiceLibrary> m_library;
};

} // namespace app
