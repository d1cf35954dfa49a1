#include "app/ServiceLibrary.h"

#include "platform/io/FileManager.h"

#include <algorithm>
#include <sys/stat.h>

namespace app {

namespace {

std::vector<std::string> sortedEntries(const std::string& dir)
{
    std::vector<std::string> out;
    if (auto names = platform::FileManager::defaultManager()->directoryContentsAtPath(dir))
        for (auto& n : *names)
            out.push_back(n->descriptionUTF8());
    std::sort(out.begin(), out.end());
    return out;
}

bool isKind(const std::string& path, mode_t kind)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

std::string extensionOf(const std::string& name)
{
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

} // namespace

ServiceLibrary::ServiceLibrary(std::string directory, const std::vector<std::string>& extensions)
    : m_directory(std::move(directory))
    , m_extensions(extensions)
{
    for (const auto& group : sortedEntries(m_directory)) {
        std::string groupPath = m_directory + "/" + group;
        if (group[0] == '.' || !isKind(groupPath, S_IFDIR))
            continue;
        for (const auto& file : sortedEntries(groupPath)) {
            std::string path = groupPath + "/" + file;
            if (file[0] == '.' || !isKind(path, S_IFREG))
                continue;
            if (std::find(m_extensions.begin(), m_extensions.end(), extensionOf(file)) == m_extensions.end())
                continue;
            std::string error;
            if (auto record = ServiceRecord::fromFile(path, &error))
                m_services.push_back(record);
            else
                m_problems.push_back(error);
        }
    }
    // By group, then label, as a person reads them.
    auto key = [](const Ref<ServiceRecord>& s) {
        std::string k = s->collection()->name()->utf8() + '\0' + s->label()->utf8();
        for (auto& c : k)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return k;
    };
    std::stable_sort(m_services.begin(), m_services.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
}

Ref<ServiceRecord> ServiceLibrary::find(const std::string& query, std::string* error) const
{
    auto fail = [&](std::string why) {
        if (error)
            *error = std::move(why);
        return Ref<ServiceRecord>();
    };
    // A script file named directly.
    if (isKind(query, S_IFREG) && (query.find('/') != std::string::npos || !extensionOf(query).empty())) {
        if (std::find(m_extensions.begin(), m_extensions.end(), extensionOf(query)) == m_extensions.end())
            return fail(query + ": no context plug-in runs ." + extensionOf(query) + " scripts");
        return ServiceRecord::fromFile(query, error);
    }
    std::vector<Ref<ServiceRecord>> matches;
    size_t slash = query.find('/');
    for (auto& s : m_services) {
        std::string label = s->label()->utf8();
        std::string fileLabel = s->path().substr(s->path().find_last_of('/') + 1);
        fileLabel = fileLabel.substr(0, fileLabel.find_last_of('.'));
        if (slash == std::string::npos) {
            if (label == query || fileLabel == query)
                matches.push_back(s);
        } else if (s->collection()->name()->utf8() == query.substr(0, slash)) {
            std::string wanted = query.substr(slash + 1);
            if (label == wanted || fileLabel == wanted)
                matches.push_back(s);
        }
    }
    if (matches.size() == 1)
        return matches[0];
    if (matches.empty()) {
        std::string why = "no service \"" + query + "\" in " + m_directory;
        for (auto& p : m_problems)
            why += "\n  (skipped " + p + ")";
        return fail(why + "\nRun `ferrule list` to see the services, or give a path to a script file.");
    }
    std::string why = "\"" + query + "\" names " + std::to_string(matches.size()) + " services:";
    for (auto& m : matches)
        why += "\n  " + m->identifier() + "  (" + m->path() + ")";
    return fail(why + "\nName one as Group/Label.");
}

} // namespace app
