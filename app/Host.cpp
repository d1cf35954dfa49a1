#include "app/Host.h"

#include "app/Directories.h"
#include "platform/core/Dictionary.h"
#include "platform/io/UserDirectories.h"

#include "platform/appkit/Application.h"
#include "platform/appkit/PanelProvider.h"
#include "platform/io/UserDefaults.h"

#include <cstdio>
#include <sys/stat.h>

namespace app {

namespace {

// Every run adds the log's first line to the host's own log, so past 1 MiB
// the file becomes ferrule.log.1 (dropping the one before) and a new one
// begins.
constexpr off_t LogLimit = off_t(1) << 20;

void keepBounded(const std::string& file)
{
    struct stat st;
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > LogLimit)
        ::rename(file.c_str(), (file + ".1").c_str());
}

// The host's own log goes to a file, and says only what matters, unless the
// user's settings say otherwise: standard output carries the host's results
// (a service's text), so log lines must not land there by default. Set up
// before the first log line, since the default log reads its settings once.
void registerLogFallbacks()
{
    std::string dir = platform::UserDirectories::stateHome() + "/ferrule";
    makeDirectories(dir);
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    std::string file = dir + "/ferrule.log";
    if (!defaults.objectForKey("QOLog:File"))
        keepBounded(file);
    defaults.registerDefaults(*platform::Dictionary::of({
        { platform::S("QOLog:File"), platform::S(file) },
        { platform::S("QOLog:Threshold"), platform::S("warn") },
    }));
}

} // namespace

Host::Host(const std::string& servicesDirectory)
    : m_application((registerLogFallbacks(), platform::make<FerruleApplication>()))
{
    auto panels = platform::UserDefaults::standardUserDefaults().stringForKey("Ferrule:Panels");
    platform::PanelProvider::shared(panels ? panels->utf8() : std::string());
    platform::Application::setShared(m_application);
    m_contexts.discover(ContextRegistry::searchPath());
    m_library.emplace(servicesDirectory, m_contexts.extensions());
}

const LoadedContext* Host::loadedContext(const std::string& extension, std::string* error)
{
    LoadedContext* context = m_contexts.forExtension(extension);
    if (!context) {
        if (error)
            *error = "no context plug-in runs ." + extension + " scripts";
        return nullptr;
    }
    if (!m_contexts.load(*context)) {
        if (error)
            *error = "the context plug-in for ." + extension + " scripts cannot be loaded (" + context->bundle->bundlePath()->utf8() + ")";
        return nullptr;
    }
    return context;
}

Ref<contexts::FRContext> Host::contextFor(const Ref<ServiceRecord>& service, std::string* error)
{
    std::string why;
    const LoadedContext* loaded = loadedContext(service->extension(), &why);
    if (!loaded) {
        if (error)
            *error = service->path() + ": " + why;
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
