#pragma once
// A service as the host keeps it: one script file under the services folder,
// <Group>/<Label>.<ext>, with a short metadata header in comments:
//   @ferrule.timeout SECONDS   (default 30)
//   @ferrule.label TEXT        (default: the file name without extension)
// anywhere in the first 20 lines.

#include "host/FRService.h"

#include <string>

namespace app {

using platform::Ref;
using platform::String;

class ServiceGroup final : public host::FRServiceCollection {
public:
    explicit ServiceGroup(Ref<String> name)
        : m_name(std::move(name))
    {
    }
    Ref<String> name() const override { return m_name; }

private:
    Ref<String> m_name;
};

class ServiceRecord final : public host::FRService {
public:
    static constexpr int DefaultTimeout = 30;
    static constexpr int MetadataLines = 20;

    // Reads the script file. none with *error ("FILE:LINE: reason") when the
    // file cannot be read, is not UTF-8 text, or its metadata is bad.
    static Ref<ServiceRecord> fromFile(const std::string& path, std::string* error);

    Ref<String> script() const override { return m_script; }
    Ref<String> scriptFileName() const override { return m_scriptFileName; }
    Ref<platform::Date> scriptModifiedAt() const override { return m_modifiedAt; }
    int timeout() const override { return m_timeout; }
    Ref<String> label() const override { return m_label; }
    Ref<host::FRServiceCollection> collection() const override { return m_group; }

    const std::string& path() const { return m_path; }
    // The file's extension, which names its language.
    const std::string& extension() const { return m_extension; }
    // "Group/Label"
    std::string identifier() const;

    // One file name per service, safe in any directory: the group and label
    // with unusual characters replaced, and a hash of the script's path so two
    // services never share a generated file.
    static std::string safeFileName(const std::string& group, const std::string& label, const std::string& path, const std::string& extension);

private:
    std::string m_path;
    std::string m_extension;
    Ref<String> m_script;
    Ref<String> m_scriptFileName;
    Ref<platform::Date> m_modifiedAt;
    int m_timeout = DefaultTimeout;
    Ref<String> m_label;
    Ref<ServiceGroup> m_group;
};

// Parses the metadata of a script's first lines. Returns "" or "LINE: reason".
std::string parseServiceMetadata(std::string_view script, int& timeout, std::string& label);

} // namespace app
