#pragma once
// The context plug-ins the host has loaded, by the file extension of the
// scripts they run.

#include "contexts/common/FRContext.h"
#include "platform/io/Bundle.h"

#include <map>
#include <string>
#include <vector>

namespace app {

using platform::Ref;

struct LoadedContext {
    Ref<platform::Bundle> bundle;
    const platform::Class* principalClass = nullptr;
    std::string className;
    std::string extension;
    std::string identifier;
    std::string version;
};

class ContextRegistry {
public:
    // The plug-ins folders in search order: the user's, then the one beside
    // the ferrule executable (build tree or install tree alike).
    static std::vector<std::string> searchPath();

    // Loads every "*.plugin" of the search path, tells each principal class
    // that loading finished, and records its file extension. When two
    // plug-ins carry the same bundle identifier, the higher CFBundleVersion
    // wins. Problems are reported on standard error and skipped.
    void loadAll(const std::vector<std::string>& directories);

    const LoadedContext* forExtension(const std::string& extension) const;
    const std::vector<LoadedContext>& contexts() const { return m_contexts; }
    std::vector<std::string> extensions() const;

    // A new context for the service, or none.
    Ref<contexts::FRContext> createContext(const LoadedContext& context, const Ref<host::FRService>& service, host::FRApplication& app) const;

private:
    std::vector<LoadedContext> m_contexts;
};

// -1, 0 or 1 as version texts compare for people: "1.10" after "1.9".
int compareVersions(const std::string& a, const std::string& b);

} // namespace app
