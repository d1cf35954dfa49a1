#include "app/ServiceRecord.h"

#include "platform/core/Date.h"
#include "platform/io/FileManager.h"
#include "platform/io/Path.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <cstdio>
#include <sys/stat.h>

namespace app {

namespace {

constexpr std::string_view Prefix = "@ferrule.";
constexpr int MaximumTimeout = 7 * 24 * 3600;

std::string trim(std::string_view s)
{
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r");
    return std::string(s.substr(b, e - b + 1));
}

std::string baseName(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string parentName(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return slash == 0 ? "/" : ".";
    return baseName(path.substr(0, slash));
}

// The comment a metadata line may begin with, and what closes it on the
// same line ("" for a comment that runs to the end of the line); none when
// `lead` (the text before "@ferrule.") is not the start of a comment.
std::optional<std::string_view> commentCloser(std::string_view lead)
{
    std::string marker = trim(lead);
    if (marker.empty() || marker.find_first_not_of("#/*(-!<\";%") != std::string::npos)
        return std::nullopt;
    if (marker.find("/*") != std::string::npos)
        return "*/";
    if (marker.find("(*") != std::string::npos)
        return "*)";
    if (marker.find("<!--") != std::string::npos)
        return "-->";
    if (marker[0] == '"')
        return "\"";
    return "";
}

// When the script last changed: the latest of its file's modification and
// status-change times, and of the link's when it is reached through one. A
// script put in place by a rename, a copy that keeps dates, or a link turned
// to another file changes the status time while the modification time may
// stay older than the generated file.
Ref<platform::Date> lastChange(const std::string& path)
{
    struct stat linkInfo, fileInfo;
    if (::stat(path.c_str(), &fileInfo) != 0)
        return {};
    auto seconds = [](const timespec& t) { return double(t.tv_sec) + double(t.tv_nsec) / 1e9; };
    double latest = std::max(seconds(fileInfo.st_mtim), seconds(fileInfo.st_ctim));
    if (::lstat(path.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode))
        latest = std::max({ latest, seconds(linkInfo.st_mtim), seconds(linkInfo.st_ctim) });
    return platform::Date::withTimeIntervalSince1970(latest);
}

} // namespace

std::string parseServiceMetadata(std::string_view script, int& timeout, std::string& label)
{
    size_t pos = 0;
    for (int line = 1; line <= ServiceRecord::MetadataLines && pos <= script.size(); ++line) {
        size_t nl = script.find('\n', pos);
        std::string_view text = script.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? script.size() + 1 : nl + 1;
        // Only a comment that begins with the setting counts: "@ferrule."
        // in code or in the middle of a comment's text is not metadata.
        size_t at = text.find(Prefix);
        auto closer = at == std::string_view::npos ? std::nullopt : commentCloser(text.substr(0, at));
        if (!closer)
            continue;
        std::string_view rest = text.substr(at + Prefix.size());
        size_t keyEnd = rest.find_first_of(" \t\r");
        std::string key(rest.substr(0, keyEnd));
        std::string value = keyEnd == std::string_view::npos ? std::string() : trim(rest.substr(keyEnd));
        // The closer of the comment the line opened is not part of the value.
        if (!closer->empty() && value.ends_with(*closer))
            value = trim(std::string_view(value).substr(0, value.size() - closer->size()));
        if (key == "timeout") {
            int v = -1;
            auto r = std::from_chars(value.data(), value.data() + value.size(), v);
            if (value.empty() || r.ec != std::errc() || r.ptr != value.data() + value.size() || v < 0 || v > MaximumTimeout)
                return std::to_string(line) + ": @ferrule.timeout needs a whole number of seconds from 0 to " + std::to_string(MaximumTimeout) + ", not '"
                    + value + "'";
            timeout = v;
        } else if (key == "label") {
            if (value.empty() || value.find('/') != std::string::npos)
                return std::to_string(line) + ": @ferrule.label needs a text without '/'";
            label = value;
        } else {
            return std::to_string(line) + ": unknown setting @ferrule." + key + " (known: timeout, label)";
        }
    }
    return {};
}

std::string ServiceRecord::safeFileName(const std::string& group, const std::string& label, const std::string& path, const std::string& extension)
{
    auto clean = [](const std::string& s) {
        std::string out;
        for (unsigned char c : s) {
            bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
            out.push_back(ok ? char(c) : '_');
            if (out.size() >= 60)
                break;
        }
        return out;
    };
    uint64_t h = 1469598103934665603ull; // FNV-1a
    for (unsigned char c : path) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(h));
    return clean(group) + "-" + clean(label) + "-" + hash + "." + clean(extension);
}

std::string ServiceRecord::identifier() const
{
    return m_group->name()->utf8() + "/" + m_label->utf8();
}

Ref<ServiceRecord> ServiceRecord::fromFile(const std::string& path, std::string* error)
{
    auto& fm = *platform::FileManager::defaultManager();
    auto data = fm.contentsAtPath(path, 16u << 20);
    if (!data) {
        if (error)
            *error = path + ": cannot read the script: " + fm.lastError();
        return {};
    }
    auto text = String::fromUTF8(data->stringView());
    if (!text) {
        if (error)
            *error = path + ": the script is not UTF-8 text";
        return {};
    }
    auto record = platform::make<ServiceRecord>();
    std::string file = baseName(path);
    size_t dot = file.find_last_of('.');
    std::string label = dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
    record->m_extension = dot == std::string::npos || dot == 0 ? std::string() : file.substr(dot + 1);
    int timeout = DefaultTimeout;
    std::string problem = parseServiceMetadata(data->stringView(), timeout, label);
    if (!problem.empty()) {
        if (error)
            *error = path + ":" + problem;
        return {};
    }
    std::string group = parentName(path);
    record->m_path = path;
    record->m_script = text;
    record->m_timeout = timeout;
    record->m_label = String::with(label);
    record->m_group = platform::make<ServiceGroup>(String::with(group));
    // The absolute path tells apart two scripts named alike from two folders.
    record->m_scriptFileName = String::with(safeFileName(group, label, platform::absolutePath(path), record->m_extension));
    record->m_modifiedAt = lastChange(path);
    return record;
}

} // namespace app
