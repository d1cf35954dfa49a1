/*
 * Answers questions about the running process. The name is worked out once, when the shared object
 * is first asked for, and kept in m_name, which can be replaced later; the environment, arguments
 * and host name are read afresh on each call. The arguments also serve as the second source for
 * the name, through commandLine().
 */
#include "platform/io/ProcessInfo.h"

#include "platform/io/FileManager.h"
#include "platform/io/System.h"

#include <climits>
#include <mutex>
#include <unistd.h>

extern char** environ;

namespace platform {

// Guards m_name, so both getters return copies made under the lock.
static std::mutex s_nameLock;

// Each argument ends in a NUL: "ls\0-l\0" gives "ls" and "-l", and an empty argument is kept. Over
// 1 MiB, the read gives none and the list is empty.
static std::vector<std::string> commandLine()
{
    std::vector<std::string> args;
    auto data = FileManager::defaultManager()->contentsAtPath("/proc/self/cmdline", 1 << 20);
    if (!data)
        return args;
    std::string_view rest = data->stringView();
    while (!rest.empty()) {
        size_t nul = rest.find('\0');
        args.emplace_back(rest.substr(0, nul));
        if (nul == std::string_view::npos)
            break;
        rest.remove_prefix(nul + 1);
    }
    return args;
}

ProcessInfo::ProcessInfo()
{
    if (auto exe = sys::readlink("/proc/self/exe")) {
        std::string path = exe.value();
        // A replaced executable reads "/path/name (deleted)".
        static constexpr std::string_view deleted = " (deleted)";
        // "/opt/tool (deleted)" becomes "/opt/tool", so the name is "tool".
        if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
            path.resize(path.size() - deleted.size());
        m_name = lastPathComponent(path);
    }
    if (m_name.empty()) {
        auto args = commandLine();
        if (!args.empty())
            m_name = lastPathComponent(args[0]);
    }
    if (m_name.empty())
        m_name = "unknown";
}

ProcessInfo& ProcessInfo::processInfo()
{
    static ProcessInfo* shared = new ProcessInfo; // lives through static teardown: logging may run then
    return *shared;
}

Ref<String> ProcessInfo::processName() const
{
    std::lock_guard guard(s_nameLock);
    return String::with(m_name);
}

std::string ProcessInfo::processNameUTF8() const
{
    std::lock_guard guard(s_nameLock);
    return m_name;
}

void ProcessInfo::setProcessName(const String& name)
{
    std::lock_guard guard(s_nameLock);
    m_name = name.utf8();
}

pid_t ProcessInfo::processIdentifier() const
{
    return getpid();
}

Ref<Dictionary> ProcessInfo::environment() const
{
    auto env = MutableDictionary::dictionary();
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry = *e;
        // Splits at the first "=", so "A=b=c" gives A the value "b=c"; an entry with no name is
        // skipped.
        size_t eq = entry.find('=');
        if (eq == std::string_view::npos || eq == 0)
            continue;
        env->setObject_forKey(String::fromUTF8Lossy(entry.substr(eq + 1)), String::fromUTF8Lossy(entry.substr(0, eq)));
    }
    return env;
}

Ref<Array> ProcessInfo::arguments() const
{
    auto result = MutableArray::array();
    for (const auto& arg : commandLine())
        result->addObject(String::fromUTF8Lossy(arg));
    return result;
}

Ref<String> ProcessInfo::hostName() const
{
    // Zero-filled and one byte longer than the size passed, so a truncated name still ends in a
    // NUL.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return S("localhost");
    return String::fromUTF8Lossy(name);
}

} // namespace platform
