#include "app/Host.h"

#include "bootstrap/QOLog.h"

#include "platform/appkit/Application.h"
#include "platform/appkit/PanelProvider.h"
#include "platform/io/UserDefaults.h"

namespace app {

Host::Host(const std::string& servicesDirectory)
    : m_application(platform::make<FerruleApplication>())
{
    auto panels = platform::UserDefaults::standardUserDefaults().stringForKey("Ferrule:Panels");
    platform::PanelProvider::shared(panels ? panels->utf8() : std::string());
    platform::Application::setShared(m_application);
    m_contexts.loadAll(ContextRegistry::searchPath());
    m_library.emplace(servicesDirectory, m_contexts.extensions());
    QuoinObj::DEBUG("Found %d services in %@", int(m_library->services().size()), platform::String::with(servicesDirectory));
    for (auto& problem : m_library->problems())
        QuoinObj::WARN("Skipped %@", platform::String::with(problem));
}

Ref<contexts::FRContext> Host::contextFor(const Ref<ServiceRecord>& service, std::string* error)
{
    const LoadedContext* loaded = m_contexts.forExtension(service->extension());
    if (!loaded) {
        if (error)
            *error = service->path() + ": no context plug-in runs ." + service->extension() + " scripts";
        return {};
    }
    auto context = m_contexts.createContext(*loaded, service, *m_application);
    if (!context && error)
        *error = loaded->className + " could not create a context for " + service->path();
    return context;
}

Ref<String> Host::connectionName()
{
    auto name = platform::UserDefaults::standardUserDefaults().stringForKey("Ferrule:ConnectionName");
    return name && !name->isEmpty() ? name : platform::S("Ferrule");
}

} // namespace app
