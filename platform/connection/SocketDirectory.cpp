/*
 * Turns connection names into file names and looks after the directory that holds them. stem()
 * does the encoding, and the three file-name functions only add a suffix to it.
 * removeStaleInstanceSockets() goes the other way and reads the pid back from behind the last dot,
 * which works because stem() escapes the dots in a name.
 */
#include "platform/connection/SocketDirectory.h"

#include "platform/connection/System.h"
#include "platform/core/String.h"
#include "platform/io/UserDirectories.h"

#include <cerrno>
#include <charconv>
#include <cstdio>

namespace platform::ipc::SocketDirectory {

namespace {

constexpr size_t MaxExactStem = 80;
constexpr size_t HashedPrefix = 40;

uint64_t fnv1a(std::u16string_view name)
{
    uint64_t h = 0xcbf29ce484222325ull;
    // Both bytes of a unit enter low byte first, so the result does not depend on the machine's
    // byte order.
    for (char16_t unit : name) {
        h = (h ^ uint8_t(unit)) * 0x100000001b3ull;
        h = (h ^ uint8_t(unit >> 8)) * 0x100000001b3ull;
    }
    return h;
}

bool isPlain(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

} // namespace

std::string ensure(std::string& error)
{
    std::string runtime = UserDirectories::runtimeDirectory();
    error = UserDirectories::ensurePrivateDirectory(runtime);
    if (!error.empty())
        return {};
    std::string dir = runtime + "/connections";
    error = UserDirectories::ensurePrivateDirectory(dir);
    if (!error.empty())
        return {};
    return dir;
}

std::string stem(std::u16string_view name)
{
    std::string utf8;
    utf16ToUTF8(name, utf8);
    std::string escaped;
    std::string prefix; // the escaped text up to HashedPrefix, cut between escapes
    for (unsigned char c : utf8) {
        if (isPlain(c)) {
            escaped.push_back(char(c));
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            escaped += buf;
        }
        // Growing past 40 freezes the prefix: 39 plain characters and a space make 42, so it keeps
        // the 39 and no escape is split.
        if (escaped.size() <= HashedPrefix)
            prefix = escaped;
    }
    // "My App" becomes nMy%20App; 100 letters exceed 80 and give h, the first 40, ~ and 16 hex
    // digits, 58 characters in all.
    if (escaped.size() <= MaxExactStem)
        return "n" + escaped;
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a(name)));
    return "h" + prefix + "~" + hash;
}

std::string instanceFileName(std::u16string_view name, pid_t pid)
{
    return stem(name) + "." + std::to_string(pid);
}

std::string sharedFileName(std::u16string_view name)
{
    return stem(name) + ".sock";
}

std::string lockFileName(std::u16string_view name)
{
    return stem(name) + ".lock";
}

void removeStaleInstanceSockets(const std::string& directory)
{
    auto names = System::listDirectory(directory);
    if (!names)
        return;
    for (const std::string& file : names.value()) {
        size_t dot = file.rfind('.');
        if (dot == std::string::npos || dot + 1 == file.size())
            continue;
        pid_t pid = 0;
        // nEdit.4321 yields 4321, while names ending in .sock or .lock fail to parse and are left
        // alone.
        auto [end, ec] = std::from_chars(file.data() + dot + 1, file.data() + file.size(), pid);
        if (ec != std::errc() || end != file.data() + file.size() || pid <= 0 || System::processExists(pid))
            continue;
        // A dead pid can be reused; a socket somebody listens on is never
        // stale. The probe does not wait for a listener that is not accepting.
        auto probe = System::probeUnix(directory, file);
        // A refused connection means nobody listens; other errors, such as EAGAIN from a full
        // backlog, keep the file.
        if (!probe && probe.error().code == ECONNREFUSED)
            System::unlinkFile(directory + "/" + file);
    }
}

} // namespace platform::ipc::SocketDirectory
