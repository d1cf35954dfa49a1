#pragma once
// The services a user has: script files under the services folder,
// <Group>/<Label>.<ext>, one group per sub-folder, in the languages of the
// loaded context plug-ins.

#include "app/ServiceRecord.h"

#include <optional>
#include <string>
#include <vector>

namespace app {

class ServiceLibrary {
public:
    // The services of `directory`. Folders are read when first asked for: a
    // run of Group/Label reads that group's folder alone. A file that cannot
    // be read as a service is reported in problems() and left out (and
    // logged), as is a group folder that cannot be read; files of unknown
    // languages are ignored.
    ServiceLibrary(std::string directory, std::vector<std::string> extensions);

    const std::string& directory() const { return m_directory; }
    const std::vector<Ref<ServiceRecord>>& services() const;
    const std::vector<std::string>& problems() const;
    // Why the services folder cannot be read; empty when it can, and when it
    // is the default folder that no `ferrule new` has made yet.
    const std::string& error() const;

    // "Group/Label", a label that is unique, or a path to a script file.
    // none with *error saying why (not found, ambiguous, a folder or file
    // that cannot be read).
    Ref<ServiceRecord> find(const std::string& query, std::string* error) const;

private:
    struct Scan {
        std::vector<Ref<ServiceRecord>> services;
        std::vector<std::string> problems;
        std::string error; // the folder scanned could not be read
    };
    Scan scanGroup(const std::string& group) const;
    const Scan& all() const;
    std::string directoryError(int code) const;

    std::string m_directory;
    std::vector<std::string> m_extensions;
    mutable std::optional<Scan> m_all;
};

} // namespace app
