/*
 * Turns path text into other path text, with system lookups only for home directories, the working
 * directory and TMPDIR. absolutePath chains the main steps: it expands the tilde, joins a relative
 * result to the working directory and has standardizePath tidy it. Since ".." is resolved on the
 * text alone, "link/.." becomes "." even where the link leads to another folder.
 */
#include "platform/io/Path.h"

#include "platform/io/System.h"
#include "platform/io/UserDirectories.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

// getpwnam_r returns 0 with a null result for an unknown user, hence both tests. pw_dir points
// into buf, so it is copied out before buf goes.
std::string homeDirectoryForUser(std::string_view user)
{
    std::string name(user);
    struct passwd pw;
    struct passwd* result = nullptr;
    std::vector<char> buf(16384);
    if (getpwnam_r(name.c_str(), &pw, buf.data(), buf.size(), &result) != 0 || !result || !result->pw_dir)
        return {};
    return result->pw_dir;
}

std::string expandTilde(std::string_view path)
{
    if (path.empty() || path[0] != '~')
        return std::string(path);
    size_t slash = path.find('/');
    // For "~bob/x" the slash is at 4, so 3 characters, "bob", are taken.
    std::string_view user = path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
    std::string home = user.empty() ? UserDirectories::home() : homeDirectoryForUser(user);
    if (home.empty())
        return std::string(path);
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    if (slash == std::string_view::npos)
        return home;
    std::string_view rest = path.substr(slash); // starts with "/"
    // A home of "/" adds nothing, or "~/x" would become "//x".
    return home == "/" ? std::string(rest) : home + std::string(rest);
}

Ref<String> expandTilde(const String& path)
{
    return String::with(expandTilde(path.utf8()));
}

std::string standardizePath(std::string_view input)
{
    if (input.empty())
        return {};
    std::string path = expandTilde(input);
    bool absolute = isAbsolutePath(path);
    // Views into path, which must stay unchanged until out is built.
    std::vector<std::string_view> parts;
    std::string_view rest = path;
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // "a/../../b" drops a, then keeps the second ".." and gives "../b"; "/a/../../b" gives
            // "/b".
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part); // "../x" keeps its meaning
            continue; // "/.." is "/"
        }
        parts.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += '/';
        out += parts[i];
    }
    // Relative input that cancels out, such as "a/..", is the current folder.
    if (out.empty())
        out = ".";
    return out;
}

Ref<String> standardizePath(const String& path)
{
    return String::with(standardizePath(path.utf8()));
}

std::string appendPathComponent(std::string_view a, std::string_view b)
{
    std::string out(a);
    // Leading slashes go even when a is empty, so "" and "/b" give "b".
    while (!b.empty() && b.front() == '/')
        b.remove_prefix(1);
    if (!out.empty() && out.back() != '/' && !b.empty())
        out += '/';
    out += b;
    return out;
}

std::string lastPathComponent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (path == "/")
        return "/";
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string deletingLastPathComponent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

// A leading dot counts: ".profile" gives "profile", while "name." gives "".
std::string pathExtension(std::string_view path)
{
    std::string last = lastPathComponent(path);
    size_t dot = last.rfind('.');
    if (dot == std::string::npos || last == "/")
        return {};
    return last.substr(dot + 1);
}

std::string absolutePath(std::string_view path)
{
    std::string expanded = expandTilde(path);
    if (isAbsolutePath(expanded))
        return standardizePath(expanded);
    // Falls back to "/" when the working directory cannot be read, so the result is still
    // absolute.
    auto cwd = sys::getcwd();
    return standardizePath(appendPathComponent(cwd ? cwd.value() : "/", expanded));
}

std::string temporaryDirectory()
{
    const char* t = std::getenv("TMPDIR");
    struct stat st;
    // A relative TMPDIR is ignored, as its meaning would change with the working directory.
    if (t && t[0] == '/' && stat(t, &st) == 0 && S_ISDIR(st.st_mode)) {
        std::string dir(t);
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        return dir;
    }
    return "/tmp";
}

} // namespace platform
