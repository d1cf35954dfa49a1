#include "app/ContextRegistry.h"

#include "bootstrap/QOLog.h"
#include "bootstrap/QOPlugInLoader.h"
#include "bootstrap/QOVersion.h"
#include "platform/core/Class.h"
#include "platform/core/Number.h"
#include "platform/io/FileManager.h"
#include "platform/io/UserDirectories.h"

#include <algorithm>
#include <map>
#include <climits>
#include <cstdio>
#include <unistd.h>

namespace app {

using platform::String;

std::vector<std::string> ContextRegistry::searchPath()
{
    std::vector<std::string> dirs;
    dirs.push_back(platform::UserDirectories::dataHome() + "/ferrule/PlugIns");
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        // readlink writes no terminating NUL, so the length it returns bounds the text. For
        // /opt/f/bin/ferrule, bin is /opt/f/bin, prefix is /opt/f, and the folder added is
        // /opt/f/lib/ferrule/PlugIns.
        std::string path(exe, size_t(n));
        std::string bin = path.substr(0, path.find_last_of('/'));
        std::string prefix = bin.substr(0, bin.find_last_of('/'));
        dirs.push_back(prefix + "/lib/ferrule/PlugIns");
    }
    return dirs;
}

namespace {

// The loader's delegate. While choosing it notes, per bundle identifier,
// every plug-in found, the highest CFBundleVersion first (the earlier folder
// on a tie), and loads nothing; afterwards it consents to loading exactly the
// bundles the host asks for.
class PlugInChooser final : public platform::Object {
public:
    std::map<std::string, std::vector<Ref<platform::Bundle>>> found;
    std::vector<std::string> order; // identifiers in the order first seen
    bool choosing = true;
    const platform::Bundle* wanted = nullptr;

    bool shouldLoad(platform::Bundle* bundle)
    {
        if (!bundle)
            return false;
        // The match is on the Bundle object itself, not its path or identifier; with wanted null
        // no bundle gets through.
        if (!choosing)
            return bundle == wanted;
        auto id = bundle->bundleIdentifier();
        // A bundle without an identifier is keyed by its path, so two such bundles are not taken
        // for versions of one plug-in.
        std::string key = id ? id->utf8() : bundle->bundlePath()->utf8();
        auto& kept = found[key];
        if (kept.empty())
            order.push_back(key);
        // Stops at the first kept bundle with a strictly lower version. With 2.0 and 1.5 kept, 1.9
        // goes between them, and a second 2.0 goes after the first, which keeps the earlier folder
        // ahead.
        auto at = std::find_if(kept.begin(), kept.end(), [&](const auto& k) { return compareVersions(version(*bundle), version(*k)) > 0; });
        if (at == kept.begin() && !kept.empty())
            QuoinObj::DEBUG("Plug-in %@ %@ comes before version %@ at %@", bundle->bundlePath(), bundle->version(), kept[0]->version(), kept[0]->bundlePath());
        kept.insert(at, Ref<platform::Bundle>(bundle));
        return false;
    }

private:
    static std::string version(const platform::Bundle& b)
    {
        auto v = b.version();
        return v ? v->utf8() : std::string();
    }
};

// Runs during static initialization, so the class and its selector are registered before discover
// hands a chooser to the loader. A call without arguments is answered with false.
const bool chooserRegistered = [] {
    platform::Class::define<PlugInChooser>("FRPlugInChooser").method<PlugInChooser>("shouldLoadPlugIn:", [](PlugInChooser& self, platform::Arguments args) -> Ref<platform::Object> {
        return platform::Number::withBool(self.shouldLoad(args.empty() ? nullptr : platform::as<platform::Bundle>(args[0])));
    });
    return true;
}();

// A key that is absent or not text gives "", which discover reads as "not stated".
std::string infoText(const platform::Bundle& bundle, std::string_view key)
{
    auto v = platform::cast<String>(bundle.objectForInfoDictionaryKey(key));
    return v ? v->utf8() : std::string();
}

} // namespace

int compareVersions(const std::string& a, const std::string& b)
{
    return QuoinObj::QOVersion::compareVersion_toVersion(*String::with(a), *String::with(b));
}

void ContextRegistry::discover(const std::vector<std::string>& directories)
{
    (void)chooserRegistered;
    auto chooser = platform::make<PlugInChooser>();
    auto loader = QuoinObj::QOPlugInLoader::loaderForPlugInType_delegate(platform::S("plugin"), chooser);
    m_directories = directories;
    auto searchPath = platform::MutableArray::array();
    for (const auto& dir : directories)
        searchPath->addObject(String::with(dir));
    loader->loadPlugInsFromSearchPath(*searchPath); // choose; loads nothing
    chooser->choosing = false;
    // Stored before the loop below, because loadCode uses both for a plug-in that does not state
    // its extension.
    m_loader = loader;
    m_chooser = chooser;

    // Each extension is run by the first plug-in that claims it; the others
    // stand by, in order, for one that cannot be loaded.
    for (const auto& id : chooser->order) {
        std::string claimed; // the extension of this plug-in's first version
        for (const auto& bundle : chooser->found[id]) {
            LoadedContext c;
            c.bundle = bundle;
            c.identifier = id;
            auto version = c.bundle->version();
            c.version = version ? version->utf8() : "0";
            c.className = infoText(*c.bundle, "NSPrincipalClass");
            c.extension = infoText(*c.bundle, "FRFileExtension");
            c.languageName = infoText(*c.bundle, "FRLanguageName");
            if (!claimed.empty()) {
                // An older version only stands in for the newer one.
                if (c.extension != claimed)
                    continue;
            } else if (c.extension.empty() && !loadCode(c)) {
                // Learning the extension means loading the code.
                continue;
            }
            // Set only once a version has given its extension. If version 3 must be loaded to
            // learn it and fails, version 2 may claim "py" instead, and a version 1 for "rb" is
            // then skipped.
            claimed = c.extension;
            // The plug-in seen first wins whatever its version: version numbers are compared only
            // within one identifier. The pointer refers into m_contexts, so it must not be used
            // after the push_back below.
            if (const LoadedContext* first = forExtension(c.extension)) {
                // Older versions of the same plug-in queue up silently; only a clash between
                // different plug-ins is reported.
                if (first->identifier != c.identifier)
                    std::fprintf(stderr, "ferrule: two plug-ins run .%s scripts; keeping %s, and %s should it not load\n", c.extension.c_str(),
                        first->bundle->bundlePath()->utf8().c_str(), c.bundle->bundlePath()->utf8().c_str());
                m_standIns[c.extension].push_back(std::move(c));
                continue;
            }
            m_contexts.push_back(std::move(c));
        }
    }
}

bool ContextRegistry::load(LoadedContext& c)
{
    if (loadCode(c))
        return true;
    if (forExtension(c.extension) != &c)
        return false;
    auto& standIns = m_standIns[c.extension];
    while (!standIns.empty()) {
        LoadedContext next = std::move(standIns.front());
        standIns.erase(standIns.begin());
        std::fprintf(stderr, "ferrule: running .%s scripts with %s instead\n", c.extension.c_str(), next.bundle->bundlePath()->utf8().c_str());
        if (loadCode(next)) {
            // Overwrites the slot in place: pointers from forExtension stay valid but now describe
            // the other plug-in. The extension is unchanged, since the queue is keyed by it and
            // loadCode turns down a different one.
            c = std::move(next);
            return true;
        }
    }
    return false;
}

bool ContextRegistry::loadCode(LoadedContext& c)
{
    if (c.loaded())
        return true;
    // Code stays loaded, with its classes, also when the plug-in fails its
    // checks: a second plug-in of a class name already taken would be merged
    // into that class, so it is not loaded.
    if (!c.className.empty() && (m_classesOfRejected.count(c.className) || platform::Class::named(c.className))) {
        std::fprintf(stderr, "ferrule: the plug-in %s is not loaded: its class %s is taken by another plug-in\n", c.bundle->bundlePath()->utf8().c_str(),
            c.className.c_str());
        return false;
    }
    // The loader loads what its delegate consents to: this bundle alone.
    auto* chooser = static_cast<PlugInChooser*>(m_chooser.get());
    auto* loader = static_cast<QuoinObj::QOPlugInLoader*>(m_loader.get());
    // Consent lasts for this one call; wanted is cleared right after it, so later passes of the
    // loader load nothing by themselves.
    chooser->wanted = c.bundle.get();
    auto path = c.bundle->bundlePath()->utf8();
    // The loader takes name and folder apart: /p/PlugIns/A.plugin becomes A.plugin in /p/PlugIns.
    auto slash = path.find_last_of('/');
    loader->loadPlugIn_fromDirectory(*String::with(path.substr(slash + 1)), *String::with(path.substr(0, slash)));
    chooser->wanted = nullptr;
    if (!c.bundle->isLoaded()) {
        std::fprintf(stderr, "ferrule: cannot load the plug-in %s: %s\n", path.c_str(), c.bundle->loadError().c_str());
        return false;
    }
    const platform::Class* cls = c.bundle->principalClass();
    // Marked as rejected up front, so each failing return below leaves the mark behind; only the
    // success path erases it. Both names are noted because the class found may differ from the one
    // Info.plist gives.
    m_classesOfRejected.insert(c.className);
    if (cls)
        m_classesOfRejected.insert(cls->name());
    if (!cls || !cls->respondsToClassSelector("fileExtension")) {
        std::fprintf(stderr, "ferrule: the plug-in %s has no context class\n", path.c_str());
        return false;
    }
    // Checked before the plug-in sets itself up (its help, say): one that
    // is turned down leaves nothing in the host.
    auto ext = platform::cast<String>(cls->performClassMethod("fileExtension"));
    // An extension stated in Info.plist must match exactly: "py" there and "rb" from the class is
    // a rejection. When none was stated, any non-empty answer is accepted.
    if (!ext || ext->isEmpty() || (!c.extension.empty() && ext->utf8() != c.extension)) {
        std::fprintf(stderr, "ferrule: the plug-in %s runs .%s scripts, not the .%s its Info.plist says\n", path.c_str(), ext ? ext->utf8().c_str() : "",
            c.extension.c_str());
        return false;
    }
    m_classesOfRejected.erase(c.className);
    m_classesOfRejected.erase(cls->name());
    cls->performClassMethod("contextDidFinishLoading");
    c.extension = ext->utf8();
    c.className = cls->name();
    // From here loaded() is true and further calls return at once, so contextDidFinishLoading is
    // not sent again for this entry.
    c.principalClass = cls;
    QuoinObj::DEBUG("Context %@ runs .%@ scripts (%@ %@)", String::with(c.className), ext, String::with(c.identifier), String::with(c.version));
    return true;
}

void ContextRegistry::loadAll()
{
    // Taken by reference because load compares the entry's address. A failure is not passed on:
    // the entry stays in the list, unloaded.
    for (auto& c : m_contexts)
        load(c);
}

const LoadedContext* ContextRegistry::forExtension(const std::string& extension) const
{
    for (auto& c : m_contexts)
        if (c.extension == extension)
            return &c;
    return nullptr;
}

LoadedContext* ContextRegistry::forExtension(const std::string& extension)
{
    for (auto& c : m_contexts)
        if (c.extension == extension)
            return &c;
    return nullptr;
}

std::vector<std::string> ContextRegistry::extensions() const
{
    // Includes plug-ins whose code is not loaded yet or could not be.
    std::vector<std::string> out;
    for (auto& c : m_contexts)
        out.push_back(c.extension);
    return out;
}

Ref<contexts::FRContext> ContextRegistry::createContext(const LoadedContext& context, const Ref<host::FRService>& service, host::FRApplication& app) const
{
    const Ref<platform::Object> args[] = { service, Ref<platform::Object>(&app) };
    // principalClass is null until load succeeds and is not checked here.
    auto obj = context.principalClass->performClassMethod("initWithService:hostApplication:", args);
    return platform::cast<contexts::FRContext>(obj);
}

} // namespace app
