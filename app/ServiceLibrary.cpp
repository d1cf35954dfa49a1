/*
 * Finds the scripts in a services folder, where each subfolder is a group, and resolves what a
 * user types to one of them. A Scan carries the services found, the reasons for what was skipped,
 * and an error when the folder itself could not be read. The whole folder is scanned on first use
 * and the sorted result kept, so the list, the problems and the error come from the same scan. A
 * lookup by Group/Label reads just that group, and a script path needs no scan at all.
 */
#include "app/ServiceLibrary.h"

#include "app/Directories.h"
#include "bootstrap/QOLog.h"
#include "platform/io/System.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace app {

namespace {

// The folder's entries, sorted; false with the errno in *code when the
// folder cannot be read, which a caller must not take for an empty folder.
bool sortedEntries(const std::string& dir, std::vector<std::string>& out, int* code)
{
    auto names = platform::sys::listDirectory(dir);
    if (!names) {
        *code = names.error().code;
        return false;
    }
    out = std::move(names.value());
    // The system lists a folder in no set order; sorting makes the scan and its messages come out
    // the same each time.
    std::sort(out.begin(), out.end());
    return true;
}

bool isKind(const std::string& path, mode_t kind)
{
    struct stat st;
    // stat follows links, so a link to a script counts as a file. The mask drops the permission
    // bits: mode 0100644 becomes 0100000, which is S_IFREG. A path that cannot be reached is of no
    // kind.
    return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

std::string extensionOf(const std::string& name)
{
    // "Sort.rb" gives "rb" and "a.tar.gz" gives "gz"; "Makefile", "Sort." and ".rb" give an empty
    // string.
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

// By group, then label, as a person reads them.
void sortForReading(std::vector<Ref<ServiceRecord>>& services)
{
    auto key = [](const Ref<ServiceRecord>& s) {
        // The zero byte sorts before every other character, so a group stays together: "text\0zip"
        // comes before "text tools\0add", where plain joining would put "textzip" after it.
        std::string k = s->collection()->name()->utf8() + '\0' + s->label()->utf8();
        for (auto& c : k)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return k;
    };
    // Stable, so services with equal keys, such as Sort.py and Sort.rb with the same label, keep
    // the file order of the scan.
    std::stable_sort(services.begin(), services.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
}

} // namespace

ServiceLibrary::ServiceLibrary(std::string directory, std::vector<std::string> extensions)
    : m_directory(std::move(directory))
    , m_extensions(std::move(extensions))
{
}

// An empty Scan without an error means there is no such group; an error means the group is there
// but cannot be read. Callers treat the two differently.
ServiceLibrary::Scan ServiceLibrary::scanGroup(const std::string& group) const
{
    Scan scan;
    std::string groupPath = m_directory + "/" + group;
    // An empty name would scan the services folder itself, and ".." the one above it.
    if (group.empty() || group[0] == '.' || group.find('/') != std::string::npos)
        return scan;
    // No entry of that name is no group; an entry that cannot be reached (a
    // link to nothing, a folder the user may not search) is a group that
    // cannot be read.
    struct stat st;
    // lstat looks at the entry itself and stat at its target: for a link to nothing the first
    // succeeds and the second fails, which gives the error below. An lstat failure other than
    // ENOENT also goes on to stat.
    if (lstat(groupPath.c_str(), &st) != 0 && errno == ENOENT)
        return scan;
    if (stat(groupPath.c_str(), &st) != 0) {
        scan.error = groupPath + ": cannot read the folder: " + std::strerror(errno);
        return scan;
    }
    // A plain file lying beside the group folders is not a problem, so nothing is reported.
    if (!S_ISDIR(st.st_mode))
        return scan;
    std::vector<std::string> files;
    if (int code = 0; !sortedEntries(groupPath, files, &code)) {
        scan.error = groupPath + ": cannot read the folder: " + std::strerror(code);
        return scan;
    }
    for (const auto& file : files) {
        std::string path = groupPath + "/" + file;
        if (file[0] == '.' || !isKind(path, S_IFREG))
            continue;
        // Files in other languages or of other kinds, such as a README, are passed over without a
        // message.
        if (std::find(m_extensions.begin(), m_extensions.end(), extensionOf(file)) == m_extensions.end())
            continue;
        std::string error;
        if (auto record = ServiceRecord::fromFile(path, &error)) {
            scan.services.push_back(record);
        } else {
            // One bad script does not stop the scan: its reason is logged and kept for the list,
            // and the next file is tried.
            QuoinObj::WARN("Skipped %@", platform::String::with(error));
            scan.problems.push_back(error);
        }
    }
    return scan;
}

std::string ServiceLibrary::directoryError(int code) const
{
    // The default folder is made by the first `ferrule new`: until then there
    // are no services yet. A folder the user named must be there.
    if (code == ENOENT && m_directory == defaultServicesDirectory())
        return {};
    // An empty return means the folder gives no error to report, so callers must test the text and
    // not the code.
    return "cannot read the services folder " + m_directory + ": " + std::strerror(code);
}

const ServiceLibrary::Scan& ServiceLibrary::all() const
{
    // Scanned once and then kept, so scripts added later are not seen through this object.
    if (!m_all) {
        Scan scan;
        std::vector<std::string> groups;
        if (int code = 0; !sortedEntries(m_directory, groups, &code))
            scan.error = directoryError(code);
        for (const auto& group : groups) {
            Scan one = scanGroup(group);
            scan.services.insert(scan.services.end(), one.services.begin(), one.services.end());
            scan.problems.insert(scan.problems.end(), one.problems.begin(), one.problems.end());
            // An unreadable group counts as a problem, and the other groups are still listed;
            // scan.error is kept for the services folder itself.
            if (!one.error.empty()) {
                QuoinObj::WARN("Skipped %@", platform::String::with(one.error));
                scan.problems.push_back(one.error);
            }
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

const std::string& ServiceLibrary::error() const
{
    return all().error;
}

// Tries a script path first, then Group/Label, then a bare name among all groups. A word with
// neither slash nor extension, such as "Sort", is looked up as a name even if a file called that
// lies in the current folder. On failure the result is null and *error, if given, says why.
Ref<ServiceRecord> ServiceLibrary::find(const std::string& query, std::string* error) const
{
    auto fail = [&](std::string why) {
        if (error)
            *error = std::move(why);
        return Ref<ServiceRecord>();
    };
    // A script file named directly.
    if (isKind(query, S_IFREG) && (query.find('/') != std::string::npos || !extensionOf(query).empty())) {
        // An existing file in an unknown language ends the search here and is not tried as a
        // label.
        if (std::find(m_extensions.begin(), m_extensions.end(), extensionOf(query)) == m_extensions.end())
            return fail(query + ": no context plug-in runs ." + extensionOf(query) + " scripts");
        return ServiceRecord::fromFile(query, error);
    }
    // Group/Label is looked for in that group's folder alone.
    size_t slash = query.find('/');
    std::optional<Scan> group;
    if (slash != std::string::npos) {
        struct stat st;
        // The services folder is checked on its own, because scanGroup would take a missing one
        // for a missing group. A file in its place is reported as ENOTDIR.
        int code = stat(m_directory.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
        if (std::string why = code ? directoryError(code) : std::string(); !why.empty())
            return fail(why);
        group = scanGroup(query.substr(0, slash));
        // Here an unreadable group is an error, since the service asked for may be inside it.
        if (!group->error.empty())
            return fail("cannot look for \"" + query + "\": " + group->error);
    } else if (!this->error().empty()) {
        return fail(this->error());
    }
    const Scan& scan = group ? *group : all();
    // The services of `inGroup` (of every group when none) that `name`
    // names, by label or by file name.
    auto named = [&](const std::string& name, const std::string* inGroup) {
        std::vector<Ref<ServiceRecord>> out;
        for (auto& s : scan.services) {
            if (inGroup && s->collection()->name()->utf8() != *inGroup)
                continue;
            // Cuts the path down to the bare file name: "/x/Text/Sort.rb" becomes "Sort.rb", then
            // "Sort". A service can thus be found by its file even when its label differs.
            std::string fileLabel = s->path().substr(s->path().find_last_of('/') + 1);
            fileLabel = fileLabel.substr(0, fileLabel.find_last_of('.'));
            if (s->label()->utf8() == name || fileLabel == name)
                out.push_back(s);
        }
        return out;
    };
    std::string wanted = slash == std::string::npos ? query : query.substr(slash + 1);
    // No group is passed, because for Group/Label the scan already holds that group alone.
    std::vector<Ref<ServiceRecord>> matches = named(wanted, nullptr);
    if (matches.size() == 1)
        return matches[0];
    if (matches.empty()) {
        std::string why = "no service \"" + query + "\" in " + m_directory;
        // The service asked for may be among the skipped ones, so their reasons are shown too.
        for (auto& p : scan.problems)
            why += "\n  (skipped " + p + ")";
        return fail(why + "\nRun `ferrule list` to see the services, or give a path to a script file.");
    }
    std::string why = "\"" + query + "\" names " + std::to_string(matches.size()) + " services:";
    bool groupLabelTells = true;
    for (auto& m : matches) {
        why += "\n  " + m->identifier() + "  (" + m->path() + ")";
        std::string inGroup = m->collection()->name()->utf8();
        // Tests whether the advice would work for each match. Sort in Text and Sort in Lists each
        // give one service, so Group/Label is enough; Text/Sort.rb and Text/Sort.py with the same
        // label give two, and only the path tells them apart.
        if (named(m->label()->utf8(), &inGroup).size() != 1)
            groupLabelTells = false;
    }
    if (groupLabelTells)
        return fail(why + "\nName one as Group/Label.");
    return fail(why + "\nGroup/Label does not tell them apart: give the path of the script instead.");
}

} // namespace app
