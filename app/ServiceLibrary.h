#pragma once
// The services a user has: script files under the services folder,
// <Group>/<Label>.<ext>, one group per sub-folder, in the languages of the
// loaded context plug-ins.

#include "app/ServiceRecord.h"

#include <string>
#include <vector>

namespace app {

class ServiceLibrary {
public:
    // Scans `directory`; a file that cannot be read as a service is reported
    // in problems() and left out. Files of unknown languages are ignored.
    ServiceLibrary(std::string directory, const std::vector<std::string>& extensions);

    const std::string& directory() const { return m_directory; }
    const std::vector<Ref<ServiceRecord>>& services() const { return m_services; }
    const std::vector<std::string>& problems() const { return m_problems; }

    // "Group/Label", a label that is unique, or a path to a script file.
    // none with *error saying why (not found, ambiguous, unreadable).
    Ref<ServiceRecord> find(const std::string& query, std::string* error) const;

private:
    std::string m_directory;
    std::vector<std::string> m_extensions;
    std::vector<Ref<ServiceRecord>> m_services;
    std::vector<std::string> m_problems;
};

} // namespace app
