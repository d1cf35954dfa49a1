#include "app/ServiceLibrary.h"

#include "bootstrap/QOLog.h"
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

// By group, then label, as a person reads them.
void sortForReading(std::vector<Ref<ServiceRecord>>& services)
{
    auto key = [](const Ref<ServiceRecord>& s) {
        std::string k = s->collection()->name()->utf8() + '\0' + s->label()->utf8();
        for (auto& c : k)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return k;
    };
    std::stable_sort(services.begin(), services.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
}

} // namespace

ServiceLibrary::ServiceLibrary(std::string directory, std::vector<std::string> extensions)
    : m_directory(std::move(directory))
    , m_extensions(std::move(extensions))
{
}

ServiceLibrary::Scan ServiceLibrary::scanGroup(const std::string& group) const
{
    Scan scan;
    std::string groupPath = m_directory + "/" + group;
    if (group.empty() || group[0] == '.' || group.find('/') != std::string::npos || !isKind(groupPath, S_IFDIR))
        return scan;
    for (const auto& file : sortedEntries(groupPath)) {
        std::string path = groupPath + "/" + file;
        if (file[0] == '.' || !isKind(path, S_IFREG))
            continue;
        if (std::find(m_extensions.begin(), m_extensions.end(), extensionOf(file)) == m_extensions.end())
            continue;
        std::string error;
        if (auto record = ServiceRecord::fromFile(path, &error)) {
            scan.services.push_back(record);
        } else {
            QuoinObj::WARN("Skipped %@", platform::String::with(error));
            scan.problems.push_back(error);
        }
    }
    return scan;
}

const ServiceLibrary::Scan& ServiceLibrary::all() const
{
    if (!m_all) {
        Scan scan;
        for (const auto& group : sortedEntries(m_directory)) {
            Scan one = scanGroup(group);
            scan.services.insert(scan.services.end(), one.services.begin(), one.services.end());
            scan.problems.insert(scan.problems.end(), one.problems.begin(), one.problems.end());
        }
        sortForReading(scan.services);
        QuoinObj::DEBUG("Found %d services in %@", int(scan.services.size()), platform::String::with(m_directory));
        m_all = std::move(scan);
    }
    return *m_all;
}

const std::vector<Ref<ServiceRecord>>& ServiceLibrary::services() const
{
    return all().services;
}

const std::vector<std::string>& ServiceLibrary::problems() const
{
    return all().problems;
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
    // Group/Label is looked for in that group's folder alone.
    size_t slash = query.find('/');
    std::optional<Scan> group;
    if (slash != std::string::npos)
        group = scanGroup(query.substr(0, slash));
    const Scan& scan = group ? *group : all();
    std::string wanted = slash == std::string::npos ? query : query.substr(slash + 1);
    std::vector<Ref<ServiceRecord>> matches;
    for (auto& s : scan.services) {
        std::string label = s->label()->utf8();
        std::string fileLabel = s->path().substr(s->path().find_last_of('/') + 1);
        fileLabel = fileLabel.substr(0, fileLabel.find_last_of('.'));
        if (label == wanted || fileLabel == wanted)
            matches.push_back(s);
    }
    if (matches.size() == 1)
        return matches[0];
    if (matches.empty()) {
        std::string why = "no service \"" + query + "\" in " + m_directory;
        for (auto& p : scan.problems)
            why += "\n  (skipped " + p + ")";
        return fail(why + "\nRun `ferrule list` to see the services, or give a path to a script file.");
    }
    std::string why = "\"" + query + "\" names " + std::to_string(matches.size()) + " services:";
    for (auto& m : matches)
        why += "\n  " + m->identifier() + "  (" + m->path() + ")";
    return fail(why + "\nName one as Group/Label.");
}

} // namespace app
