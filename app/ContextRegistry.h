#pragma once
// The context plug-ins the host has loaded, by the file extension of the
// scripts they run.

#include "contexts/common/FRContext.h"
#include "platform/io/Bundle.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace app {

using platform::Ref;

// A context plug-in found on the search path. Its Info.plist names the file
// extension it runs (FRFileExtension) and its language (FRLanguageName), so
// the host knows it without loading its code; the code is loaded when a
// service of that language is run.
struct LoadedContext {
    Ref<platform::Bundle> bundle;
    const platform::Class* principalClass = nullptr; // none until loaded
    std::string className;
    std::string extension;
    std::string languageName;
    std::string identifier;
    std::string version;
    bool loaded() const { return principalClass != nullptr; }
};

class ContextRegistry {
public:
    // The plug-ins folders in search order: the user's, then the one beside
    // the ferrule executable (build tree or install tree alike).
    static std::vector<std::string> searchPath();

    // Finds every "*.plugin" of the search path; when two carry the same
    // bundle identifier, the higher CFBundleVersion comes first, and of two
    // plug-ins for one extension, the first found. The others stand in when
    // the first cannot be loaded. A plug-in whose Info.plist does not name
    // its extension is loaded at once to learn it. Problems are reported on
    // standard error and skipped.
    void discover(const std::vector<std::string>& directories);
    // Loads the plug-in's code, tells its principal class that loading
    // finished and checks the extension it answers. When it cannot run
    // services, the next plug-in for its extension takes its place (with a
    // line on standard error); false when none can.
    bool load(LoadedContext& context);
    void loadAll();

    const LoadedContext* forExtension(const std::string& extension) const;
    LoadedContext* forExtension(const std::string& extension);
    const std::vector<LoadedContext>& contexts() const { return m_contexts; }
    std::vector<std::string> extensions() const;

    // A new context for the service, or none.
    Ref<contexts::FRContext> createContext(const LoadedContext& context, const Ref<host::FRService>& service, host::FRApplication& app) const;

private:
    bool loadCode(LoadedContext& context);

    std::vector<LoadedContext> m_contexts;
    std::map<std::string, std::vector<LoadedContext>> m_standIns; // by extension, in order
    std::set<std::string> m_classesOfRejected; // loaded, then turned down
    Ref<platform::Object> m_loader;  // QOPlugInLoader, kept between passes
    Ref<platform::Object> m_chooser; // its delegate
    std::vector<std::string> m_directories;
};

// -1, 0 or 1 as version texts compare for people: "1.10" after "1.9".
int compareVersions(const std::string& a, const std::string& b);

} // namespace app
