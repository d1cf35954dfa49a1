/*
 * Keeps named blobs as files below one folder, whose standardised path is fixed at construction.
 * Reads, writes and single removals first turn the name into a path through entryPath, and an
 * empty path ends the operation quietly. The property-list read builds on the plain data read, so
 * both treat a missing entry alike. No entry is held in memory, so each read goes to the file
 * again.
 */
#include "bootstrap/QOCache.h"

#include "bootstrap/FileManagerAdditions.h"
#include "bootstrap/QOConstants.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/io/Bundle.h"
#include "platform/io/FileManager.h"
#include "platform/io/Path.h"
#include "platform/plist/PropertyList.h"

using namespace platform;

namespace QuoinObj {

namespace {

Ref<QOCache> _defaultCache;

Ref<String> defaultFolder()
{
    auto main = Bundle::mainBundle();
    return format("%@/%@", S("~/Library/Caches"), main ? Ref<Object>(main->bundleIdentifier()) : Ref<Object>());
}

} // namespace

Ref<QOCache> QOCache::defaultCache()
{
    if (!_defaultCache)
        _defaultCache = make<QOCache>();
    return _defaultCache;
}

QOCache::QOCache()
    : QOCache(*defaultFolder())
{
}

QOCache::QOCache(const String& path)
    : cacheFolder_(standardizePath(path))
{
}

std::string QOCache::entryPath(const String& name) const
{
    std::string folder = cacheFolder_->utf8();
    // With folder "/c", the name "a/../b" becomes "/c/b" and is accepted, while "../x" becomes
    // "/x" and fails the test below.
    std::string path = standardizePath(formatUTF8("%@/%@", cacheFolder_, name));
    // Inside the folder means below it: "..", an absolute-looking name that
    // climbs out, or the folder itself are no entries.
    std::string prefix = folder == "/" ? "/" : folder + "/";
    // The slash at the end of the prefix keeps siblings out: for folder "/c", the path "/cd/x"
    // does not begin with "/c/".
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0)
        return {};
    return path;
}

Ref<Data> QOCache::cacheDataNamed(const String& name) const
{
    std::string path = entryPath(name);
    auto& fm = *FileManager::defaultManager();
    if (path.empty() || !fm.isReadableFileAtPath(path))
        return {};
    return fm.contentsAtPath(path);
}

void QOCache::setCacheData_withName(const Data& data, const String& name)
{
    auto& fm = *FileManager::defaultManager();
    ensureDirectoryExists(fm, *cacheFolder_);
    std::string path = entryPath(name);
    if (!path.empty())
        fm.writeToFile_atomically(data, path, true);
}

Ref<Object> QOCache::cachedPlistObjectNamed(const String& name) const
{
    auto bytes = cacheDataNamed(name);
    if (!bytes)
        return {};
    auto plist = PropertyListSerialization::propertyListFromData(*bytes, PropertyListMutability::Immutable);
    // A missing entry has already returned none above, so only bytes that exist but do not parse
    // raise.
    if (!plist)
        Exception::raise(QOBadPropertyListFormatException, "Unabled to convert cached data to valid property list object.");
    return plist;
}

void QOCache::invalidate()
{
    auto& fm = *FileManager::defaultManager();
    if (isDirectoryAtPath(fm, *cacheFolder_))
        deleteContentsOfDirectory(fm, *cacheFolder_);
}

void QOCache::invalidate(const String& name)
{
    std::string path = entryPath(name);
    auto& fm = *FileManager::defaultManager();
    if (!path.empty() && fm.isDeletableFileAtPath(path))
        fm.removeFileAtPath_handler(path);
}

} // namespace QuoinObj
