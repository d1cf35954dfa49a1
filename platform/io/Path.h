#pragma once
// Paths: tilde expansion, standardisation and the few helpers the system
// shares. Paths are UTF-8 std::strings here; the String forms convert.
//
//   standardizePath("~/tmp/../cache/")  -> "/home/me/cache"
//   standardizePath("a/./b//")          -> "a/b"   (relative stays relative)

#include "platform/core/String.h"

#include <string>
#include <string_view>

namespace platform {

// A path argument: accepts a String, a Ref<String> (none is the empty path)
// or UTF-8 text, so file operations serve both kinds of callers.
class PathArg {
public:
    PathArg(std::string_view utf8)
        : m_path(utf8)
    {
    }
    PathArg(const char* utf8)
        : m_path(utf8 ? utf8 : "")
    {
    }
    PathArg(const std::string& utf8)
        : m_path(utf8)
    {
    }
    PathArg(std::string&& utf8)
        : m_path(std::move(utf8))
    {
    }
    PathArg(const String& path)
        : m_path(path.utf8())
    {
    }
    template<typename T>
        requires std::is_base_of_v<String, T>
    PathArg(const Ref<T>& path)
        : m_path(path ? path->utf8() : std::string())
    {
    }

    const std::string& str() const { return m_path; }
    const char* c_str() const { return m_path.c_str(); }
    bool empty() const { return m_path.empty(); }

private:
    std::string m_path;
};

// "~" and "~/x" from the home directory ($HOME, else the password database),
// "~user/x" from user's entry. Anything else, and an unknown user, unchanged.
std::string expandTilde(std::string_view path);
Ref<String> expandTilde(const String& path);

// The home directory of a named user; "" when there is no such user.
std::string homeDirectoryForUser(std::string_view user);

// Tilde expanded, "." dropped, ".." resolved against the previous component
// (at the root it stays at the root; a relative path keeps its leading ".."),
// doubled and trailing "/" removed. "" stays "".
std::string standardizePath(std::string_view path);
Ref<String> standardizePath(const String& path);

// a + "/" + b without doubling the separator; b absolute still appends.
std::string appendPathComponent(std::string_view a, std::string_view b);
// The last component ("/" for "/"), and the path without it ("" for "a").
std::string lastPathComponent(std::string_view path);
std::string deletingLastPathComponent(std::string_view path);
// The text after the last "." of the last component; "" when there is none.
std::string pathExtension(std::string_view path);
inline bool isAbsolutePath(std::string_view path) { return !path.empty() && path[0] == '/'; }

// The working directory joined with a relative path, standardised.
std::string absolutePath(std::string_view path);
// $TMPDIR when it names a directory, else "/tmp".
std::string temporaryDirectory();

} // namespace platform
