/*
 * Finds plug-in bundles by their extension and loads them, asking an optional delegate before and
 * telling it after. Search paths, directories and bundles all lead to loadPlugIn_fromDirectory,
 * which filters the name, builds the path, opens the bundle and loads it. Entries that do not
 * qualify are skipped without an error, and the scan goes on.
 */
#include "bootstrap/QOPlugInLoader.h"

#include "bootstrap/FileManagerAdditions.h"
#include "bootstrap/QOLog.h"
#include "platform/core/Number.h"
#include "platform/io/FileManager.h"

using namespace platform;

namespace QuoinObj {

Ref<QOPlugInLoader> QOPlugInLoader::loaderForPlugInType_delegate(const Ref<String>& type, const Ref<Object>& delegate)
{
    return make<QOPlugInLoader>(type, delegate);
}

QOPlugInLoader::QOPlugInLoader(const Ref<String>& type, const Ref<Object>& delegate)
{
    setType(type);
    setDelegate(delegate);
}

// The default is applied on reading, so a loader made with a null type looks for "plugin".
Ref<String> QOPlugInLoader::type() const
{
    return _type ? _type : S("plugin");
}

void QOPlugInLoader::loadPlugInsFromSearchPath(const Array& paths)
{
    for (const auto& entry : paths) {
        auto* path = as<String>(entry);
        if (!path)
            continue;
        DEBUG("Scanning directory %@...", *path);
        // Paths that do not exist or are plain files are passed over, so a list of usual places
        // may be given as it is.
        if (isDirectoryAtPath(*FileManager::defaultManager(), *path))
            loadPlugInsFromDirectory(*path);
    }
}

void QOPlugInLoader::loadPlugInsFromDirectory(const String& directory)
{
    auto names = FileManager::defaultManager()->directoryContentsAtPath(directory);
    if (!names)
        return;
    for (const auto& name : *names)
        loadPlugIn_fromDirectory(*as<String>(name), directory);
}

void QOPlugInLoader::loadPlugInsFromBundle(const Bundle& bundle)
{
    DEBUG("Loading plug-ins from bundle %@", bundle.bundlePath());
    loadPlugInsFromDirectory(*bundle.builtInPlugInsPath());
}

void QOPlugInLoader::loadPlugIns_fromBundle(const Array& names, const Bundle& bundle)
{
    auto folder = bundle.builtInPlugInsPath();
    for (const auto& name : names) {
        // The names need their extension: with the default type "Foo.plugin" is tried and "Foo" is
        // not.
        if (auto* text = as<String>(name))
            loadPlugIn_fromDirectory(*text, *folder);
    }
}

void QOPlugInLoader::loadPlugIn_fromDirectory(const String& name, const String& directory)
{
    if (!name.pathExtension()->isEqualToString(*type()))
        return;
    // Not standardised: a directory given with a trailing "/" doubles it.
    auto path = format("%@/%@", directory, name);
    if (!FileManager::defaultManager()->isReadableFileAtPath(*path))
        return;
    // A readable entry that is no bundle (a plain file) gives none, which
    // goes on to the delegate as it is.
    auto bundle = Bundle::bundleWithPath(*path);
    if (!shouldLoadPlugIn(bundle))
        return;
    DEBUG("Loading plug-in: %@", bundle ? Ref<Object>(bundle->bundlePath()) : Ref<Object>());
    if (bundle)
        bundle->load();
    // The result of load is not looked at, and the bundle may be null, so this call alone does not
    // tell the delegate that code was loaded.
    didLoadPlugIn(bundle);
}

bool QOPlugInLoader::shouldLoadPlugIn(const Ref<Bundle>& bundle)
{
    // No delegate, or one without this method, counts as consent.
    if (!_delegate || !_delegate->respondsToSelector("shouldLoadPlugIn:"))
        return true;
    auto answer = _delegate->perform("shouldLoadPlugIn:", { Ref<Object>(bundle) });
    auto* truth = as<Number>(answer);
    // An answer that is not a Number counts as a refusal.
    return truth && truth->boolValue();
}

void QOPlugInLoader::didLoadPlugIn(const Ref<Bundle>& bundle)
{
    if (_delegate && _delegate->respondsToSelector("didLoadPlugIn:"))
        _delegate->perform("didLoadPlugIn:", { Ref<Object>(bundle) });
}

} // namespace QuoinObj
