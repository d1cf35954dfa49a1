/*
 * Keeps one process-wide registry of bundles, works out where a bundle's code, Info.plist and
 * resources lie, and loads its code with dlopen. Lookups by path, by running executable and by
 * code address go through the registry. The info dictionary and string tables are read on first
 * use and cached under m_lock; a failed read is logged and cached as an empty dictionary. Locks
 * nest in one order: the registry lock or m_loadLock first, then a bundle's m_lock.
 */
#include "platform/io/Bundle.h"

#include "platform/io/ConsoleLog.h"
#include "platform/io/FileManager.h"
#include "platform/io/System.h"
#include "platform/plist/PropertyList.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace platform {

// An Info.plist or string table larger than this is not a real one.
static constexpr size_t MaximumPropertyListFile = 16 << 20;

namespace {

struct Registry {
    std::mutex lock;
    std::map<std::string, Ref<Bundle>> byPath;
    Ref<Bundle> main;
};

Registry& registry()
{
    static Registry* r = new Registry; // bundles outlive static teardown, like their code
    return *r;
}

bool isDirectory(const std::string& path)
{
    auto st = sys::stat(path);
    return st && S_ISDIR(st->st_mode);
}

// Resolved to a real path so that bundleContainingAddress can compare it with the resolved dladdr
// name. Empty on failure; mainBundle then falls back to the current directory.
std::string mainExecutable()
{
    auto exe = sys::realpath("/proc/self/exe");
    return exe ? exe.value() : std::string();
}

} // namespace

// m_contents is built from m_path, so m_path must stay declared before it in the class.
Bundle::Bundle(std::string path, bool hasContents, bool isMain)
    : m_path(std::move(path))
    , m_contents(hasContents ? m_path + "/Contents" : m_path)
    , m_isMain(isMain)
{
    m_resources = m_contents + "/Resources";
    // Only a plain bundle falls back to its own folder: /opt/tool uses /opt/tool/Resources if that
    // directory exists, else /opt/tool. A bundle with Contents keeps Contents/Resources even when
    // it is missing.
    if (!hasContents && !isDirectory(m_resources))
        m_resources = m_path;
}

Ref<Bundle> Bundle::bundleWithPath(const PathArg& path)
{
    if (path.empty())
        return {};
    std::string key = absolutePath(path.str());
    if (!isDirectory(key))
        return {};
    auto& r = registry();
    // Search and insertion share one lock, so two threads asking for a new path get the same
    // object.
    std::lock_guard guard(r.lock);
    if (auto it = r.byPath.find(key); it != r.byPath.end())
        return it->second;
    auto bundle = make<Bundle>(key, isDirectory(key + "/Contents"), false);
    r.byPath.emplace(key, bundle);
    return bundle;
}

Ref<Bundle> Bundle::mainBundle()
{
    auto& r = registry();
    std::lock_guard guard(r.lock);
    if (r.main)
        return r.main;
    std::string folder = deletingLastPathComponent(mainExecutable());
    if (folder.empty())
        folder = absolutePath(".");
    // For an executable in /opt/App.app/Contents/Linux the 15-character suffix is cut from the
    // 27-character folder, leaving /opt/App.app. The size test is strict, so the path left over
    // cannot be empty.
    static constexpr std::string_view inBundle = "/Contents/Linux";
    bool wrapped = folder.size() > inBundle.size() && folder.compare(folder.size() - inBundle.size(), inBundle.size(), inBundle) == 0;
    std::string path = wrapped ? folder.substr(0, folder.size() - inBundle.size()) : folder;
    r.main = make<Bundle>(path, wrapped, true);
    // The same path asked for later must give the main bundle.
    r.byPath[path] = r.main;
    return r.main;
}

Ref<Bundle> Bundle::bundleContainingAddress(const void* address)
{
    Dl_info info {};
    if (!address || dladdr(address, &info) == 0 || !info.dli_fname)
        return {};
    auto file = sys::realpath(info.dli_fname);
    if (!file)
        return {};
    // Called before the registry lock is taken, because mainBundle locks the same non-recursive
    // mutex.
    auto main = mainBundle();
    if (file.value() == mainExecutable())
        return main;
    auto& r = registry();
    std::lock_guard guard(r.lock);
    for (const auto& [path, bundle] : r.byPath) {
        std::lock_guard bundleGuard(bundle->m_lock);
        if (!bundle->m_loadedFile.empty() && bundle->m_loadedFile == file.value())
            return bundle;
    }
    return {};
}

Ref<String> Bundle::executablePath() const
{
    if (m_isMain) {
        std::string exe = mainExecutable();
        return exe.empty() ? Ref<String>() : String::with(exe);
    }
    // Without CFBundleExecutable the folder name minus its last extension is used: /p/Foo.plugin
    // with Contents gives /p/Foo.plugin/Contents/Linux/Foo.so, and a plain /p/foo gives
    // /p/foo/foo.so.
    std::string name;
    if (auto s = cast<String>(objectForInfoDictionaryKey("CFBundleExecutable")); s && !s->isEmpty())
        name = s->utf8();
    else
        name = lastPathComponent(m_path).substr(0, lastPathComponent(m_path).rfind('.'));
    std::string file = (m_contents == m_path ? m_path : m_contents + "/Linux") + "/" + name + ".so";
    auto st = sys::stat(file);
    if (!st || !S_ISREG(st->st_mode))
        return {};
    return String::with(file);
}

// Runs with m_lock held by infoDictionary, so it must not call a method that takes that lock. A
// missing file is silent; an unreadable or malformed one is logged.
Ref<Dictionary> Bundle::readInfo() const
{
    std::string file = m_contents + "/Info.plist";
    auto& files = *FileManager::defaultManager();
    if (!files.fileExistsAtPath(file))
        return Dictionary::empty();
    auto data = files.contentsAtPath(file, MaximumPropertyListFile);
    if (!data) {
        consoleLog("Bundle %@: cannot read Info.plist: %@", m_path, files.lastError());
        return Dictionary::empty();
    }
    PropertyListError error;
    auto info = cast<Dictionary>(PropertyListSerialization::propertyListFromData(*data, PropertyListMutability::Immutable, nullptr, &error));
    if (!info) {
        consoleLog("Bundle %@: Info.plist is not a property-list dictionary: %@", m_path,
            error.message.empty() ? std::string("not a dictionary") : error.message);
        return Dictionary::empty();
    }
    return info;
}

// A null m_info means not read yet. The result of a failed read is stored too, so the file is not
// tried again, and a dictionary set by the host before the first call keeps the file from being
// read.
Ref<Dictionary> Bundle::infoDictionary() const
{
    std::lock_guard guard(m_lock);
    if (!m_info)
        m_info = readInfo();
    return m_info;
}

Ref<Object> Bundle::objectForInfoDictionaryKey(std::string_view key) const
{
    return infoDictionary()->objectForKey(key);
}

Ref<String> Bundle::bundleIdentifier() const
{
    return cast<String>(objectForInfoDictionaryKey("CFBundleIdentifier"));
}

Ref<String> Bundle::version() const
{
    return cast<String>(objectForInfoDictionaryKey("CFBundleVersion"));
}

void Bundle::setInfoDictionary(const Dictionary& info)
{
    std::lock_guard guard(m_lock);
    m_info = info.copy();
}

// Edits a copy and swaps it in, so a dictionary handed out earlier does not change under its
// holder. m_lock is taken only for the swap because infoDictionary takes it as well.
void Bundle::setObject_forInfoDictionaryKey(Ref<Object> value, std::string_view key)
{
    auto info = infoDictionary()->mutableCopy();
    if (value)
        info->setObject_forKey(std::move(value), key);
    else
        info->removeObjectForKey(key);
    std::lock_guard guard(m_lock);
    m_info = info;
}

bool Bundle::isLoaded() const
{
    std::lock_guard guard(m_lock);
    return m_isMain || m_handle;
}

std::string Bundle::loadError() const
{
    std::lock_guard guard(m_lock);
    return m_loadError;
}

bool Bundle::load()
{
    if (m_isMain)
        return true;
    // Loads are serialised, but the state lock is not held across dlopen:
    // the code's static initialisers may ask the bundle about itself.
    std::lock_guard loading(m_loadLock);
    // A thread that waited for another's load finds the work done here.
    if (isLoaded())
        return true;
    auto exe = executablePath();
    std::string reason;
    if (!exe) {
        reason = "no executable in bundle " + m_path;
    } else {
        std::string file = exe->utf8();
        // Recorded before dlopen so that bundleContainingAddress already finds this bundle when a
        // static initialiser calls it. On failure it is cleared again.
        auto real = sys::realpath(file);
        {
            std::lock_guard guard(m_lock);
            m_loadedFile = real ? real.value() : file;
        }
        // Static initialisers of the code run here and register its classes.
        void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        // This guard ends with the else block, which lets the failure path below lock m_lock
        // again.
        std::lock_guard guard(m_lock);
        if (handle) {
            m_handle = handle;
            m_loadError.clear();
            return true;
        }
        m_loadedFile.clear();
        const char* text = dlerror();
        reason = text ? text : "cannot load " + file;
    }
    std::lock_guard guard(m_lock);
    if (reason != m_loadError) // once per distinct failure
        consoleLog("Error loading bundle %@: %@", m_path, reason);
    m_loadError = reason;
    return false;
}

// The name is read first, so a bundle that names no class is not loaded. The class lookup must
// follow load, which is when the code registers its classes.
const Class* Bundle::principalClass()
{
    auto name = cast<String>(objectForInfoDictionaryKey("NSPrincipalClass"));
    if (!name || name->isEmpty() || !load())
        return nullptr;
    return Class::named(name->utf8());
}

const Class* Bundle::classNamed(std::string_view name)
{
    if (!load())
        return nullptr;
    return Class::named(name);
}

Ref<String> Bundle::pathForResource_ofType(const PathArg& name, const PathArg& type) const
{
    return pathForResource_ofType_inDirectory(name, type, "");
}

Ref<String> Bundle::pathForResource_ofType_inDirectory(const PathArg& name, const PathArg& type, const PathArg& directory) const
{
    if (name.empty())
        return {};
    std::string file = name.str();
    std::string_view ext = type.str();
    if (!ext.empty() && ext.front() == '.')
        ext.remove_prefix(1);
    if (!ext.empty())
        file += "." + std::string(ext);
    auto& files = *FileManager::defaultManager();
    // An unlocalised file wins over a localised one, and English over Base. Both "png" and ".png"
    // as type look for icon.png, then en.lproj/icon.png, then Base.lproj/icon.png.
    for (const char* localisation : { "", "en.lproj", "Base.lproj" }) {
        std::string candidate = appendPathComponent(appendPathComponent(appendPathComponent(m_resources, localisation), directory.str()), file);
        if (files.fileExistsAtPath(candidate))
            return String::with(standardizePath(candidate));
    }
    return {};
}

// The lock is released while the file is read, so two threads may parse the same table; emplace
// keeps the first result. A missing or damaged table is cached as empty, so a file added later
// goes unnoticed.
Ref<Dictionary> Bundle::stringTable(const std::string& table)
{
    {
        std::lock_guard guard(m_lock);
        if (auto it = m_tables.find(table); it != m_tables.end())
            return it->second;
    }
    Ref<Dictionary> strings = Dictionary::empty();
    if (auto path = pathForResource_ofType(table, "strings")) {
        auto& files = *FileManager::defaultManager();
        PropertyListError error;
        Ref<Data> data = files.contentsAtPath(path, MaximumPropertyListFile);
        auto parsed = data ? cast<Dictionary>(PropertyListSerialization::propertyListFromData(*data, PropertyListMutability::Immutable, nullptr, &error))
                           : Ref<Dictionary>();
        if (parsed)
            strings = parsed;
        else
            consoleLog("Bundle %@: string table %@ cannot be read: %@", m_path, path,
                data ? (error.message.empty() ? std::string("not a dictionary") : error.message) : files.lastError());
    }
    std::lock_guard guard(m_lock);
    m_tables.emplace(table, strings);
    return strings;
}

Ref<String> Bundle::localizedStringForKey_value_table(const String& key, const String* value, const String* table)
{
    std::string name = (table && !table->isEmpty()) ? table->utf8() : "Localizable";
    // An entry whose text is empty still counts as found; only a missing or non-string entry goes
    // on to value and then key.
    if (auto found = cast<String>(stringTable(name)->objectForKey(key)))
        return found;
    if (value && !value->isEmpty())
        return value->copy();
    return key.copy();
}

} // namespace platform
