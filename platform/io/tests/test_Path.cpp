/*
 * Checks the path helpers on plain strings and, for two of them, on String objects. Tilde
 * expansion depends on HOME, so tests that need a known home put a ScopedHome on the stack before
 * calling the helpers, and its destructor restores the variable. Where the password database
 * should answer, the expected text is read with getpwuid for the current uid, so it fits whichever
 * account runs the tests.
 */
#include "platform/io/Path.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

using namespace platform;

namespace {

// Sets HOME for one test and puts the old value back.
class ScopedHome {
public:
    explicit ScopedHome(const char* value)
    {
        // Copied before setenv or unsetenv runs, since either may invalidate the pointer getenv
        // returned.
        if (const char* old = std::getenv("HOME"))
            m_old = old, m_had = true;
        if (value)
            setenv("HOME", value, 1);
        else
            unsetenv("HOME");
    }
    ~ScopedHome()
    {
        if (m_had)
            setenv("HOME", m_old.c_str(), 1);
        else
            unsetenv("HOME");
    }

private:
    std::string m_old;
    // Tells an unset HOME from an empty one; m_old is empty in both cases.
    bool m_had = false;
};

std::string passwordHome()
{
    struct passwd* pw = getpwuid(getuid());
    return pw ? pw->pw_dir : "/";
}

} // namespace

TEST(Path, StandardizeTable)
{
    ScopedHome home("/home/tester");
    // A ".." cancels the component before it, is dropped at the root and is kept when a relative
    // path has nothing left to cancel: "a/../.." loses "a" to the first ".." and ends as "..".
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        { "~", "/home/tester" },
        { "~/", "/home/tester" },
        { "~/tmp/../cache/", "/home/tester/cache" },
        { "/a//b/", "/a/b" },
        { "/a/./b/.", "/a/b" },
        { "/a/b/../c", "/a/c" },
        { "/..", "/" },
        { "/../x", "/x" },
        { "/", "/" },
        { "//", "/" },
        { "a/b/", "a/b" },
        { "./a", "a" },
        { "../a", "../a" },
        { "a/../..", ".." },
        { "a/..", "." },
        { ".", "." },
        { "", "" },
        { "x~/y", "x~/y" },
        { "~no-such-user-here/x", "~no-such-user-here/x" },
        { "/with space/é/", "/with space/é" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(standardizePath(c.in), c.out) << "input: \"" << c.in << "\"";
}

TEST(Path, TildeFromPasswordDatabaseWithoutHome)
{
    ScopedHome home(nullptr);
    EXPECT_EQ(expandTilde("~/x"), passwordHome() + "/x");
    // Destroyed before `home`, so HOME goes back to unset first and then to its original value.
    ScopedHome relative("relative/home"); // not absolute: not used
    EXPECT_EQ(expandTilde("~/x"), passwordHome() + "/x");
}

TEST(Path, TildeOfNamedUser)
{
    struct passwd* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    std::string user = pw->pw_name;
    EXPECT_EQ(expandTilde("~" + user + "/notes"), std::string(pw->pw_dir) + "/notes");
    EXPECT_EQ(homeDirectoryForUser("no-such-user-here"), "");
}

TEST(Path, HomeOfRootDoesNotDoubleTheSlash)
{
    // Plain joining of "/" and "/x" would give "//x".
    ScopedHome home("/");
    EXPECT_EQ(expandTilde("~/x"), "/x");
    EXPECT_EQ(expandTilde("~"), "/");
}

TEST(Path, StringFormsAgree)
{
    ScopedHome home("/home/tester");
    EXPECT_TRUE(standardizePath(*S("~/a//b/"))->isEqualToString("/home/tester/a/b"));
    EXPECT_TRUE(expandTilde(*S("~"))->isEqualToString("/home/tester"));
}

TEST(Path, Components)
{
    EXPECT_EQ(appendPathComponent("/a/", "b"), "/a/b");
    EXPECT_EQ(appendPathComponent("/a", "/b"), "/a/b");
    EXPECT_EQ(appendPathComponent("", "b"), "b");
    EXPECT_EQ(lastPathComponent("/a/b/"), "b");
    EXPECT_EQ(lastPathComponent("/"), "/");
    EXPECT_EQ(deletingLastPathComponent("/a/b"), "/a");
    EXPECT_EQ(deletingLastPathComponent("/a"), "/");
    EXPECT_EQ(deletingLastPathComponent("a"), "");
    EXPECT_EQ(pathExtension("/x/a.tar.gz"), "gz");
    // The dot belongs to a folder name, so it starts no extension.
    EXPECT_EQ(pathExtension("/x.d/notes"), "");
    EXPECT_EQ(absolutePath("/a/../b"), "/b");
    EXPECT_TRUE(isAbsolutePath(absolutePath("rel")));
}
