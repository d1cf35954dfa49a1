// The host operations, performed for real on files in a scratch folder.

#include "app/FerruleApplication.h"
#include "platform/io/UserDefaults.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::Array;
using platform::S;

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The opener is a setting, so these tests keep their defaults in a file of
// their own process: the user's settings stay untouched, and tests running
// at the same time cannot take each other's opener away. The store's path is
// fixed when it is first used, hence one file for the whole process.
void usePrivateDefaults()
{
    static std::string dir;
    if (!dir.empty())
        return;
    char tmpl[] = "/tmp/ferrule-hostops-defaults-XXXXXX";
    dir = mkdtemp(tmpl);
    setenv("FERRULE_DEFAULTS", (dir + "/defaults.plist").c_str(), 1);
    std::atexit([] { std::system(("rm -rf '" + dir + "'").c_str()); });
}

class HostOperations : public ::testing::Test {
protected:
    void SetUp() override
    {
        usePrivateDefaults();
        char tmpl[] = "/tmp/ferrule-hostops-XXXXXX";
        m_dir = mkdtemp(tmpl);
        for (const char* d : { "/src", "/dst", "/data" })
            mkdir((m_dir + d).c_str(), 0700);
        for (const char* f : { "a.txt", "b.txt" })
            std::ofstream(m_dir + "/src/" + f) << f;
        setenv("XDG_DATA_HOME", (m_dir + "/data").c_str(), 1);
        // The opener records what it was asked to open.
        m_opened = m_dir + "/opened";
        std::string opener = m_dir + "/opener";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << m_opened << "'\n";
        chmod(opener.c_str(), 0755);
        platform::UserDefaults::standardUserDefaults().setObject_forKey(S(opener), "Ferrule:Opener");
        m_app = platform::make<app::FerruleApplication>();
    }
    void TearDown() override
    {
        platform::UserDefaults::standardUserDefaults().removeObjectForKey("Ferrule:Opener");
        std::system(("rm -rf '" + m_dir + "'").c_str());
    }
    platform::Ref<platform::String> path(const char* sub) { return S(m_dir + sub); }

    std::string m_dir, m_opened;
    platform::Ref<app::FerruleApplication> m_app;
};

} // namespace

TEST_F(HostOperations, CopyMoveAndDeleteFiles)
{
    EXPECT_TRUE(m_app->copyFiles_fromDirectory_toDirectory(Array::of({ S("a.txt"), S("b.txt") }), path("/src"), path("/dst")));
    EXPECT_EQ(slurp(m_dir + "/dst/a.txt"), "a.txt");
    EXPECT_TRUE(exists(m_dir + "/src/a.txt"));
    // An existing destination is not overwritten, and the answer says so.
    EXPECT_FALSE(m_app->copyFiles_fromDirectory_toDirectory(Array::of({ S("a.txt") }), path("/src"), path("/dst")));
    EXPECT_FALSE(m_app->copyFiles_fromDirectory_toDirectory(Array::of({ S("missing") }), path("/src"), path("/dst")));

    EXPECT_TRUE(m_app->deleteFiles_fromDirectory(Array::of({ S("a.txt") }), path("/dst")));
    EXPECT_FALSE(exists(m_dir + "/dst/a.txt"));
    EXPECT_TRUE(m_app->moveFiles_fromDirectory_toDirectory(Array::of({ S("a.txt") }), path("/src"), path("/dst")));
    EXPECT_FALSE(exists(m_dir + "/src/a.txt"));
    EXPECT_TRUE(exists(m_dir + "/dst/a.txt"));
}

TEST_F(HostOperations, FileNamesCannotLeaveTheirDirectory)
{
    std::ofstream(m_dir + "/outside") << "keep";
    for (const char* name : { "../outside", "/etc/passwd", "..", "a/../../outside", "" })
        EXPECT_FALSE(m_app->deleteFiles_fromDirectory(Array::of({ S(name) }), path("/src"))) << name;
    EXPECT_TRUE(exists(m_dir + "/outside"));
    EXPECT_TRUE(exists(m_dir + "/src/b.txt"));
}

// The system reads a path only up to a NUL, so "..\0" would name the parent
// and "src\0/x" the folder src itself.
TEST_F(HostOperations, NamesAndFoldersWithANulCharacterAreRefused)
{
    mkdir((m_dir + "/src/child").c_str(), 0700);
    EXPECT_FALSE(m_app->deleteFiles_fromDirectory(Array::of({ S(std::string("..\0", 3)) }), path("/src/child")));
    EXPECT_FALSE(m_app->deleteFiles_fromDirectory(Array::of({ S("a.txt") }), S(m_dir + std::string("/src\0/child", 11))));
    EXPECT_FALSE(m_app->copyFiles_fromDirectory_toDirectory(Array::of({ S("a.txt") }), path("/src"), S(m_dir + std::string("/dst\0/x", 7))));
    EXPECT_TRUE(exists(m_dir + "/src/a.txt"));
    EXPECT_TRUE(exists(m_dir + "/src/child"));
    EXPECT_FALSE(exists(m_dir + "/dst/a.txt"));
}

// "link/" names the link: with the slash kept, removal would follow it and
// empty the folder it points to.
TEST_F(HostOperations, ATrailingSlashNamesTheLinkNotWhatItPointsTo)
{
    mkdir((m_dir + "/target").c_str(), 0700);
    std::ofstream(m_dir + "/target/precious") << "keep";
    ASSERT_EQ(symlink((m_dir + "/target").c_str(), (m_dir + "/src/link").c_str()), 0);
    EXPECT_TRUE(m_app->deleteFiles_fromDirectory(Array::of({ S("link/") }), path("/src")));
    EXPECT_FALSE(exists(m_dir + "/src/link"));
    EXPECT_EQ(slurp(m_dir + "/target/precious"), "keep");
}

TEST_F(HostOperations, RecycleMovesFilesToTheFreedesktopTrash)
{
    std::ofstream(m_dir + "/dst/b.txt") << "second";
    EXPECT_TRUE(m_app->recycleFiles_fromDirectory(Array::of({ S("b.txt") }), path("/src")));
    EXPECT_TRUE(m_app->recycleFiles_fromDirectory(Array::of({ S("b.txt") }), path("/dst")));
    std::string trash = m_dir + "/data/Trash";
    EXPECT_EQ(slurp(trash + "/files/b.txt"), "b.txt");
    EXPECT_EQ(slurp(trash + "/files/b.2.txt"), "second"); // a free name for the second
    std::string info = slurp(trash + "/info/b.txt.trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + m_dir + "/src/b.txt\nDeletionDate=", 0), 0u) << info;
    EXPECT_FALSE(exists(m_dir + "/src/b.txt"));
    EXPECT_FALSE(m_app->recycleFiles_fromDirectory(Array::of({ S("gone") }), path("/src")));
}

TEST_F(HostOperations, OpeningGoesThroughTheOpenerWithoutAShell)
{
    EXPECT_TRUE(m_app->openURL(S("https://example.org/?a=1&b=$(reboot)")));
    EXPECT_TRUE(m_app->openFile_withApplication(path("/src/b.txt"), nullptr));
    EXPECT_TRUE(m_app->selectFile_rootedAtPath(S("b.txt"), path("/src")));
    EXPECT_FALSE(m_app->selectFile_rootedAtPath(S("nothing"), path("/src")));
    EXPECT_FALSE(m_app->openURL(S("")));
    EXPECT_EQ(slurp(m_opened), "https://example.org/?a=1&b=$(reboot)\n" + m_dir + "/src/b.txt\n" + m_dir + "/src\n");
    EXPECT_FALSE(m_app->launchApplication(S("no-such-program-anywhere")));
}

TEST_F(HostOperations, TrashInfoRecordsAnAbsolutePathForEveryWayOfNamingTheFile)
{
    // A directory given relative to the working directory, and a name with a
    // trailing "/", still record where the file was, absolutely.
    mkdir((m_dir + "/src/folder").c_str(), 0700);
    std::ofstream(m_dir + "/src/folder/inside") << "inside";
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    bool relative = m_app->recycleFiles_fromDirectory(Array::of({ S("a.txt") }), S("src"));
    bool slash = m_app->recycleFiles_fromDirectory(Array::of({ S("folder/") }), S("src"));
    ASSERT_EQ(chdir(before), 0);
    EXPECT_TRUE(relative);
    EXPECT_TRUE(slash);
    std::string trash = m_dir + "/data/Trash";
    struct Case {
        const char* name;
        std::string original;
    } cases[] = { { "a.txt", m_dir + "/src/a.txt" }, { "folder", m_dir + "/src/folder" } };
    for (auto& c : cases) {
        std::string info = slurp(trash + "/info/" + c.name + ".trashinfo");
        EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + c.original + "\nDeletionDate=", 0), 0u) << info;
        EXPECT_FALSE(exists(c.original)) << c.original;
    }
    EXPECT_EQ(slurp(trash + "/files/folder/inside"), "inside");
}

TEST_F(HostOperations, TrashingAcrossFileSystemsKeepsTheCopyWhenTheOriginalCannotGo)
{
    // The source lies on another file system than the trash, so the file is
    // copied; one entry of the original cannot be removed (immutable), so
    // the removal stops part-way. Whatever was removed must survive in the trash.
    struct stat shm, data;
    if (stat("/dev/shm", &shm) != 0 || stat((m_dir + "/data").c_str(), &data) != 0 || shm.st_dev == data.st_dev)
        GTEST_SKIP() << "needs /dev/shm on another file system than " << m_dir;
    char tmpl[] = "/dev/shm/ferrule-hostops-XXXXXX";
    if (!mkdtemp(tmpl))
        GTEST_SKIP() << "cannot write in /dev/shm";
    std::string other = tmpl;
    std::string tree = other + "/tree";
    mkdir(tree.c_str(), 0700);
    for (const char* f : { "one", "two", "three", "locked" })
        std::ofstream(tree + "/" + f) << f;
    int fd = open((tree + "/locked").c_str(), O_RDONLY);
    int flags = 0;
    bool locked = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (fd >= 0)
        close(fd);
    if (!locked) {
        std::system(("rm -rf '" + other + "'").c_str());
        GTEST_SKIP() << "cannot make a file immutable here";
    }

    EXPECT_FALSE(m_app->recycleFiles_fromDirectory(Array::of({ S("tree") }), S(other)));

    std::string trash = m_dir + "/data/Trash";
    for (const char* f : { "one", "two", "three", "locked" })
        EXPECT_TRUE(exists(tree + "/" + f) || slurp(trash + "/files/tree/" + f) == f) << f << " is gone from both places";
    EXPECT_EQ(slurp(trash + "/files/tree/locked"), "locked");
    EXPECT_TRUE(exists(trash + "/info/tree.trashinfo"));

    fd = open((tree + "/locked").c_str(), O_RDONLY);
    flags &= ~FS_IMMUTABLE_FL;
    if (fd >= 0) {
        ioctl(fd, FS_IOC_SETFLAGS, &flags);
        close(fd);
    }
    std::system(("rm -rf '" + other + "'").c_str());
}

TEST_F(HostOperations, TargetsThatLookLikeOptionsReachTheOpenerAsTargets)
{
    std::ofstream(m_dir + "/-n.txt") << "dash";
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    bool file = m_app->openFile_withApplication(S("-n.txt"), nullptr);
    bool reveal = m_app->selectFile_rootedAtPath(S("-n.txt"), S(""));
    ASSERT_EQ(chdir(before), 0);
    EXPECT_TRUE(file);
    EXPECT_TRUE(reveal);
    // Not a URL: refused, and the opener is not run with an option.
    EXPECT_FALSE(m_app->openURL(S("--help")));
    // Revealing a file named relative to the working directory opens that directory.
    EXPECT_EQ(slurp(m_opened), "./-n.txt\n.\n");
}

// The cache folder setting means one folder wherever ferrule runs.
TEST_F(HostOperations, TheCacheFolderSettingIsAnAbsolutePath)
{
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", m_dir.c_str(), 1);
    defaults.setObject_forKey(S("~/cache"), "Ferrule:CacheDirectory");
    EXPECT_EQ(m_app->cacheDirectory()->utf8(), m_dir + "/cache");
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    defaults.setObject_forKey(S("relative/cache"), "Ferrule:CacheDirectory");
    EXPECT_EQ(m_app->cacheDirectory()->utf8(), m_dir + "/relative/cache");
    EXPECT_EQ(chdir(cwd), 0);
    defaults.removeObjectForKey("Ferrule:CacheDirectory");
    setenv("HOME", home.c_str(), 1);
}
