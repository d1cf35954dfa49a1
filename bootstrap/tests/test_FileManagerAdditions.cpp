/*
 * Runs the file manager helpers against real files in a temporary folder that each test builds for
 * itself. A test lays out files, links or folders, calls the helper, and then inspects both the
 * returned value and the disk. The missing-path cases matter as much as the ordinary ones, because
 * most helpers answer those with a neutral value instead of raising. Only the collision test uses
 * several processes, since it checks that name choice and file creation cannot be split by a
 * rival.
 */
#include "tests/support/TempDir.h"

#include "bootstrap/FileManagerAdditions.h"

#include "platform/core/Exception.h"
#include "platform/core/Number.h"
#include "platform/io/Path.h"

#include <filesystem>
#include <functional>
#include <set>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using namespace QuoinObj;
using testsupport::TempDir;

namespace {

FileManager& fm() { return *FileManager::defaultManager(); }

// Sorted, so that comparisons do not depend on the order in which the file system lists entries.
std::vector<std::string> paths(const Array& array)
{
    std::vector<std::string> out;
    for (const auto& p : array)
        out.push_back(as<String>(p)->utf8());
    std::sort(out.begin(), out.end());
    return out;
}

// Sets access and modification time alike, in whole seconds, so tests can compare with exact
// integers. lutimes changes a link itself, not its target.
void setModified(const std::string& path, time_t when)
{
    struct timeval times[2] = { { when, 0 }, { when, 0 } };
    ASSERT_EQ(lutimes(path.c_str(), times), 0);
}

// Returns the reason of the exception, or a fixed text that matches no expected reason, so a call
// that fails to raise also fails the comparison. The exception name is checked here for every
// caller.
std::string raisedReason(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), NSInvalidArgumentException);
        return e.reason();
    }
    return "nothing raised";
}

} // namespace

TEST(FileManagerAdditions, UniqueNamesCountUpFromOne)
{
    TempDir dir;
    auto d = S(dir.path());
    EXPECT_EQ(createUniqueFileWithName_inDirectory(fm(), *S("a.txt"), *d)->utf8(), dir / "a.txt");
    EXPECT_TRUE(dir.exists("a.txt"));
    // With "a.txt" and "a 1.txt" both taken, the count moves on to 2. The number goes before the
    // last extension only, which is why "a.tar.gz" becomes "a.tar 1.gz" further down.
    dir.write("a 1.txt", "taken");
    EXPECT_EQ(createUniqueFileWithName_inDirectory(fm(), *S("a.txt"), *d)->utf8(), dir / "a 2.txt");
    EXPECT_EQ(dir.read("a 1.txt"), "taken") << "an existing file is never touched";

    dir.write("notes", "");
    EXPECT_EQ(createUniqueFileWithName_inDirectory(fm(), *S("notes"), *d)->utf8(), dir / "notes 1");
    dir.write("a.tar.gz", "");
    EXPECT_EQ(createUniqueFileWithName_inDirectory(fm(), *S("a.tar.gz"), *d)->utf8(), dir / "a.tar 1.gz");
    // A dangling link takes its name too.
    std::filesystem::create_symlink(dir / "nowhere", dir / "link");
    EXPECT_EQ(createUniqueFileWithName_inDirectory(fm(), *S("link"), *d)->utf8(), dir / "link 1");

    // No directory: the path comes back, nothing is made.
    EXPECT_EQ(createUniqueFileWithName_inDirectory(fm(), *S("x"), *S(dir / "missing"))->utf8(), dir / "missing/x");
    EXPECT_FALSE(dir.exists("missing"));
    // The folder resolves to the home directory, so a real file is created there and has to be
    // removed afterwards.
    EXPECT_EQ(createUniqueFileWithName_inDirectory(fm(), *S("x"), *S("~/x/.."))->utf8(), expandTilde("~") + "/x");
    ::unlink((expandTilde("~") + "/x").c_str());
}

TEST(FileManagerAdditions, UniqueNamesAcrossProcessesNeverCollide)
{
    TempDir dir;
    // Eight processes ask for the same name 20 times each, so 160 different paths must come back.
    constexpr int children = 8, perChild = 20;
    int pipes[children][2];
    for (int c = 0; c < children; ++c) {
        ASSERT_EQ(pipe(pipes[c]), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0; i < perChild; ++i) {
                auto path = createUniqueFileWithName_inDirectory(fm(), *S("race.txt"), *S(dir.path()))->utf8() + "\n";
                if (write(pipes[c][1], path.data(), path.size()) < 0)
                    _exit(2);
            }
            // _exit ends the child without running the exit handlers and buffered output it
            // inherited from the test program.
            _exit(0);
        }
        // The parent has to drop its write end, or the read loop below would never see the end of
        // the data. Doing it before the next fork also keeps later children from inheriting it.
        close(pipes[c][1]);
    }
    std::set<std::string> handed;
    size_t total = 0;
    for (int c = 0; c < children; ++c) {
        std::string text;
        char buf[4096];
        for (ssize_t n; (n = read(pipes[c][0], buf, sizeof buf)) > 0;)
            text.append(buf, size_t(n));
        close(pipes[c][0]);
        // Total counts every line, while the set folds equal paths together. The two agree only if
        // no path was handed out twice.
        for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1, ++total)
            handed.insert(text.substr(at, nl - at));
    }
    // Children are waited for after their pipes are drained, so none can be stuck on a full pipe.
    for (int c = 0; c < children; ++c) {
        int status = 0;
        wait(&status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_EQ(total, size_t(children * perChild));
    EXPECT_EQ(handed.size(), total) << "every process got files of its own";
}

TEST(FileManagerAdditions, DirectoryTestsAndTheDSStoreRule)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "only-ds");
    dir.write("only-ds/.DS_Store", "");
    std::filesystem::create_directory(dir / "hidden");
    dir.write("hidden/.hidden", "");
    std::filesystem::create_directory(dir / "empty");
    dir.write("plain", "x");
    std::filesystem::create_directory_symlink(dir / "empty", dir / "to-empty");

    // A folder holding nothing but .DS_Store counts as empty, but any other hidden file makes it
    // non-empty. A missing path and a plain file also answer true, so a caller cannot take this
    // answer as proof that a folder exists.
    EXPECT_TRUE(directoryIsEmpty(fm(), *S(dir / "only-ds")));
    EXPECT_FALSE(directoryIsEmpty(fm(), *S(dir / "hidden")));
    EXPECT_TRUE(directoryIsEmpty(fm(), *S(dir / "empty")));
    EXPECT_TRUE(directoryIsEmpty(fm(), *S(dir / "missing")));
    EXPECT_TRUE(directoryIsEmpty(fm(), *S(dir / "plain")));

    EXPECT_TRUE(isDirectoryAtPath(fm(), *S(dir / "to-empty"))) << "links are followed";
    EXPECT_FALSE(isDirectoryAtPath(fm(), *S(dir / "plain")));
    EXPECT_FALSE(directoryExistsAtPath(fm(), *S(dir / "missing")));
}

TEST(FileManagerAdditions, EnsureDirectoryExists)
{
    TempDir dir;
    // The dots and the trailing slash are resolved, so this makes a, a/b and a/b/c.
    ensureDirectoryExists(fm(), *S(dir / "a/b/../b/c/"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));
    ensureDirectoryExists(fm(), *S(dir / "a/b/c")); // already there: nothing to do

    auto mode = Dictionary::of({ { S("NSFilePosixPermissions"), Number::withInt(0700) } });
    ensureDirectoryExists_attributes(fm(), *S(dir / "a/private/inner"), mode.get());
    struct stat st;
    ASSERT_EQ(stat((dir / "a/private/inner").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    dir.write("file", "");
    // A plain file in the middle of the path cannot become a folder, so the call raises and leaves
    // the file alone.
    EXPECT_EQ(raisedReason([&] { ensureDirectoryExists(fm(), *S(dir / "file/x/y")); }), "Name collision while trying to create directory path.");
    EXPECT_FALSE(dir.exists("file/x"));
}

TEST(FileManagerAdditions, ListingsByExtension)
{
    TempDir dir;
    for (const char* name : { "a.txt", "b.Txt", "c.text", "txt", "d.TXT.bak", ".txt" })
        dir.write(name, "");
    std::filesystem::create_directory(dir / "folder.txt");
    // Case is ignored, and folders are listed along with files. ".txt" counts as having the
    // extension, whereas "txt" has none, and "d.TXT.bak" is judged by its last part alone.
    EXPECT_EQ(paths(*filesWithExtension_inDirectory(fm(), *S("TXT"), *S(dir.path()))),
        std::vector<std::string>({ dir / ".txt", dir / "a.txt", dir / "b.Txt", dir / "folder.txt" }));
    // An empty extension selects names without one; it does not mean every file.
    EXPECT_EQ(paths(*filesWithExtension_inDirectory(fm(), *S(""), *S(dir.path()))), std::vector<std::string>({ dir / "txt" }));
    EXPECT_EQ(filesWithExtension_inDirectory(fm(), *S("txt"), *S(dir / "missing"))->count(), 0u);
}

TEST(FileManagerAdditions, LastModification)
{
    TempDir dir;
    dir.write("old.log", "");
    dir.write("new.txt", "");
    std::filesystem::create_directory(dir / "sub");
    // The times are set after everything has been created, because adding entries to a folder
    // would change its own modification time.
    setModified(dir / "old.log", 1000000000);
    setModified(dir / "new.txt", 1100000000);
    setModified(dir / "sub", 1200000000);

    EXPECT_EQ(lastModificationInDirectory_forFileType(fm(), *S(dir.path()), S("log"))->timeIntervalSince1970(), 1000000000);
    // A null type and an empty type both mean no filter, so the folder's 1200000000 wins over both
    // files.
    EXPECT_EQ(lastModificationInDirectory_forFileType(fm(), *S(dir.path()), nullptr)->timeIntervalSince1970(), 1200000000) << "sub-directories count";
    EXPECT_EQ(lastModificationInDirectory_forFileType(fm(), *S(dir.path()), S(""))->timeIntervalSince1970(), 1200000000);
    // When nothing matches, the answer is the distant past and not null, so it can be compared
    // with other dates directly.
    EXPECT_TRUE(lastModificationInDirectory_forFileType(fm(), *S(dir.path()), S("png"))->isEqual(Date::distantPast().get()));
    EXPECT_TRUE(lastModificationInDirectory_forFileType(fm(), *S(dir / "missing"), nullptr)->isEqual(Date::distantPast().get()));
}

TEST(FileManagerAdditions, DeletingDirectories)
{
    TempDir dir;
    ensureDirectoryExists(fm(), *S(dir / "box/sub/deeper"));
    dir.write("box/.hidden", "");
    dir.write("box/sub/deeper/f", "");
    // Hidden files and nested folders go, but the folder itself stays. Calling this on a missing
    // folder raises nothing.
    deleteContentsOfDirectory(fm(), *S(dir / "box"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "box"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "box"));
    deleteContentsOfDirectory(fm(), *S(dir / "missing"));

    ensureDirectoryExists(fm(), *S(dir / "box/sub"));
    deleteDirectory(fm(), *S(dir / "box"));
    EXPECT_FALSE(dir.exists("box"));

    // The percent sign in the name shows that the path reaches the message as text and is not read
    // as a format.
    dir.write("100%d.txt", "");
    EXPECT_EQ(raisedReason([&] { deleteDirectory(fm(), *S(dir / "100%d.txt")); }), "Unable to delete " + (dir / "100%d.txt") + " because it is not a valid directory.");
    EXPECT_TRUE(dir.exists("100%d.txt"));
}

TEST(FileManagerAdditions, TextContents)
{
    TempDir dir;
    dir.write("text", "h\xC3\xA9llo");
    dir.write("empty", "");
    dir.write("bad", "\xC3(");
    EXPECT_EQ(stringContentsAtPath(fm(), *S(dir / "text"))->utf8(), "h\xC3\xA9llo");
    auto empty = mutableStringContentsAtPath(fm(), *S(dir / "empty"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->length(), 0u);
    // Null stands for undecodable bytes, a missing file or a folder, while an empty file gives an
    // empty string. Callers can therefore tell the two apart.
    EXPECT_FALSE(stringContentsAtPath(fm(), *S(dir / "bad")));
    EXPECT_FALSE(stringContentsAtPath(fm(), *S(dir / "missing")));
    EXPECT_FALSE(mutableStringContentsAtPath(fm(), *S(dir.path())));
}
