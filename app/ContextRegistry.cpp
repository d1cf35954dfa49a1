#include "app/ContextRegistry.h"

#include "platform/core/Class.h"
#include "platform/io/FileManager.h"
#include "platform/io/UserDirectories.h"

#include <algorithm>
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
        std::string path(exe, size_t(n));
        std::string bin = path.substr(0, path.find_last_of('/'));
        std::string prefix = bin.substr(0, bin.find_last_of('/'));
        dirs.push_back(prefix + "/lib/ferrule/PlugIns");
    }
    return dirs;
}

int compareVersions(const std::string& a, const std::string& b)
{
    // FIXME: use the library's version comparison once it is linked here.
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && j < b.size() && std::isdigit((unsigned char)a[i]) && std::isdigit((unsigned char)b[j])) {
            long x = 0, y = 0;
            while (i < a.size() && std::isdigit((unsigned char)a[i]))
                x = x * 10 + (a[i++] - '0');
            while (j < b.size() && std::isdigit((unsigned char)b[j]))
                y = y * 10 + (b[j++] - '0');
            if (x != y)
                return x < y ? -1 : 1;
            continue;
        }
        if (i >= a.size())
            return -1;
        if (j >= b.size())
            return 1;
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i, ++j;
    }
    return 0;
}

void ContextRegistry::loadAll(const std::vector<std::string>& directories)
{
    auto& fm = *platform::FileManager::defaultManager();
    std::vector<LoadedContext> found;
    for (const auto& dir : directories) {
        auto names = fm.directoryContentsAtPath(dir);
        if (!names)
            continue;
        std::vector<std::string> sorted;
        for (auto& n : *names)
            sorted.push_back(n->descriptionUTF8());
        std::sort(sorted.begin(), sorted.end());
        for (const auto& name : sorted) {
            if (!name.ends_with(".plugin"))
                continue;
            std::string path = dir + "/" + name;
            auto bundle = platform::Bundle::bundleWithPath(path);
            if (!bundle)
                continue;
            LoadedContext c;
            c.bundle = bundle;
            auto id = bundle->bundleIdentifier();
            auto version = bundle->version();
            c.identifier = id ? id->utf8() : path;
            c.version = version ? version->utf8() : "0";
            // Same identifier seen before: keep the higher version.
            auto same = std::find_if(found.begin(), found.end(), [&](const LoadedContext& o) { return o.identifier == c.identifier; });
            if (same != found.end()) {
                if (compareVersions(c.version, same->version) <= 0)
                    continue;
                found.erase(same);
            }
            found.push_back(std::move(c));
        }
    }
    for (auto& c : found) {
        if (!c.bundle->load()) {
            std::fprintf(stderr, "ferrule: cannot load the plug-in %s: %s\n", c.bundle->bundlePath()->utf8().c_str(), c.bundle->loadError().c_str());
            continue;
        }
        c.principalClass = c.bundle->principalClass();
        if (!c.principalClass || !c.principalClass->respondsToClassSelector("fileExtension")) {
            std::fprintf(stderr, "ferrule: the plug-in %s has no context class\n", c.bundle->bundlePath()->utf8().c_str());
            continue;
        }
        c.className = c.principalClass->name();
        c.principalClass->performClassMethod("contextDidFinishLoading");
        auto ext = platform::cast<String>(c.principalClass->performClassMethod("fileExtension"));
        if (!ext || ext->isEmpty())
            continue;
        c.extension = ext->utf8();
        if (forExtension(c.extension)) {
            std::fprintf(stderr, "ferrule: two plug-ins run .%s scripts; keeping %s\n", c.extension.c_str(), forExtension(c.extension)->className.c_str());
            continue;
        }
        m_contexts.push_back(std::move(c));
    }
}

const LoadedContext* ContextRegistry::forExtension(const std::string& extension) const
{
    for (auto& c : m_contexts)
        if (c.extension == extension)
            return &c;
    return nullptr;
}

std::vector<std::string> ContextRegistry::extensions() const
{
    std::vector<std::string> out;
    for (auto& c : m_contexts)
        out.push_back(c.extension);
    return out;
}

Ref<contexts::FRContext> ContextRegistry::createContext(const LoadedContext& context, const Ref<host::FRService>& service, host::FRApplication& app) const
{
    const Ref<platform::Object> args[] = { service, Ref<platform::Object>(&app) };
    auto obj = context.principalClass->performClassMethod("initWithService:hostApplication:", args);
    return platform::cast<contexts::FRContext>(obj);
}

} // namespace app
