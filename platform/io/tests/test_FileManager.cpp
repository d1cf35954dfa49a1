/*
 * Drives the shared FileManager on real files, with a fresh TempDir for each test, and checks
 * sys::realpath at the end. Most files are prepared and inspected with system calls or TempDir
 * helpers, so that a mistake in the manager does not confirm itself. Failed calls answer false or
 * an empty reference, and the reason is read from lastError() right after the call. Tests that
 * rely on a permission being refused skip for root, and those that change the umask, the file-size
 * limit or a signal's handling restore it before they check results.
 */
#include "tests/support/TempDir.h"

#include "platform/core/Class.h"
#include "platform/core/Date.h"
#include "platform/core/Number.h"
#include "platform/io/FileManager.h"
#include "platform/io/System.h"

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace platform;
using testsupport::TempDir;
using testsupport::runningAsRoot;

namespace {

FileManager& fm() { return *FileManager::defaultManager(); }

// Uses lstat, so a link gives its own mode and not its target's. A missing entry gives 0, which
// matches none of the modes the tests expect. The mask keeps the setuid, setgid and sticky bits
// beside the permissions.
mode_t modeOf(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The order the system itself returns, without the "." and ".." entries, to compare with the
// manager's listing. The path must name a directory that can be opened.
std::vector<std::string> readdirOrder(const std::string& path)
{
    std::vector<std::string> names;
    DIR* d = opendir(path.c_str());
    while (struct dirent* e = readdir(d))
        if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..")
            names.push_back(e->d_name);
    closedir(d);
    return names;
}

std::vector<std::string> utf8Names(const Ref<Array>& names)
{
    std::vector<std::string> out;
    for (const auto& n : *names)
        out.push_back(cast<String>(n)->utf8());
    return out;
}

// For checks that a folder holds exactly the given names in whatever order, such as that no
// temporary file was left.
std::set<std::string> entriesOf(const std::string& path)
{
    auto v = readdirOrder(path);
    return { v.begin(), v.end() };
}

} // namespace

TEST(FileManager, ExistenceFollowsLinks)
{
    TempDir dir;
    dir.write("file", "x");
    ::mkdir((dir / "sub").c_str(), 0755);
    ::symlink("sub", (dir / "linkToDir").c_str());
    ::symlink("missing", (dir / "dangling").c_str());
    struct Case {
        std::string name;
        bool exists, isDirectory;
    } cases[] = {
        { "file", true, false }, { "sub", true, true }, { "linkToDir", true, true }, { "dangling", false, false }, { "nothing", false, false },
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected value, so a call that leaves the flag untouched
        // fails. This covers the missing paths too, where false has to be written.
        bool isDir = !c.isDirectory;
        EXPECT_EQ(fm().fileExistsAtPath_isDirectory(dir / c.name, &isDir), c.exists) << c.name;
        EXPECT_EQ(isDir, c.isDirectory) << c.name;
        EXPECT_EQ(fm().fileExistsAtPath(dir / c.name), c.exists) << c.name;
    }
    // An empty path and a null string reference both count as not existing, without an error being
    // raised.
    EXPECT_FALSE(fm().fileExistsAtPath(""));
    EXPECT_FALSE(fm().fileExistsAtPath(Ref<String>()));
}

TEST(FileManager, AccessTests)
{
    TempDir dir;
    dir.write("plain", "x", 0644);
    dir.write("tool", "#!/bin/sh\n", 0755);
    ::mkdir((dir / "folder").c_str(), 0755);
    EXPECT_TRUE(fm().isReadableFileAtPath(dir / "plain"));
    EXPECT_TRUE(fm().isWritableFileAtPath(dir / "plain"));
    // Holds for root too, because Linux lets root execute a regular file only when at least one
    // execute bit is set.
    EXPECT_FALSE(fm().isExecutableFileAtPath(dir / "plain"));
    EXPECT_TRUE(fm().isExecutableFileAtPath(dir / "tool"));
    EXPECT_TRUE(fm().isExecutableFileAtPath(dir / "folder")) << "a searchable directory passes";
    EXPECT_FALSE(fm().isReadableFileAtPath(dir / "missing"));
    EXPECT_FALSE(fm().isExecutableFileAtPath(dir / "missing"));
    EXPECT_TRUE(fm().isDeletableFileAtPath(dir / "plain"));
    EXPECT_FALSE(fm().isDeletableFileAtPath(dir / "missing"));
    ::symlink("missing", (dir / "dangling").c_str());
    EXPECT_TRUE(fm().isDeletableFileAtPath(dir / "dangling")) << "the link itself can go";
}

TEST(FileManager, AccessDeniedWhenNotRoot)
{
    if (runningAsRoot())
        GTEST_SKIP() << "root passes every access test";
    TempDir dir;
    dir.write("secret", "x", 0000);
    ::mkdir((dir / "locked").c_str(), 0755);
    // Has to be written before the folder loses its write permission: with mode 0555 its entries
    // can be neither added nor removed.
    dir.write("locked/inside", "x");
    ::chmod((dir / "locked").c_str(), 0555);
    EXPECT_FALSE(fm().isReadableFileAtPath(dir / "secret"));
    EXPECT_FALSE(fm().isDeletableFileAtPath(dir / "locked/inside"));
    EXPECT_TRUE(fm().isDeletableFileAtPath(dir / "secret")) << "deleting needs the parent's permission, not the file's";
}

TEST(FileManager, ListsOneLevelInReaddirOrder)
{
    TempDir dir;
    // A hidden name, a space, a non-ASCII letter and no alphabetical order, so a listing that
    // filters, sorts or mangles names shows up.
    for (const char* name : { "b", ".hidden", "a", "Z z", "é" })
        dir.write(name, "");
    ::mkdir((dir / "sub").c_str(), 0755);
    dir.write("sub/deeper", "");
    auto names = fm().directoryContentsAtPath(dir.path());
    ASSERT_TRUE(names);
    EXPECT_EQ(utf8Names(names), readdirOrder(dir.path()));
    // Five files and the folder sub; sub/deeper is one level further down and must not be counted.
    EXPECT_EQ(names->count(), 6u);

    EXPECT_FALSE(fm().directoryContentsAtPath(dir / "missing"));
    EXPECT_NE(fm().lastError().find("missing"), std::string::npos) << fm().lastError();
    EXPECT_FALSE(fm().directoryContentsAtPath(dir / "b")) << "a plain file cannot be listed";
    ::mkdir((dir / "empty").c_str(), 0755);
    // An empty folder gives an array with no elements. An empty reference is kept for failures, so
    // callers can tell the two apart.
    auto none = fm().directoryContentsAtPath(dir / "empty");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->count(), 0u);
}

TEST(FileManager, Attributes)
{
    TempDir dir;
    dir.write("f", "12345", 0640);
    // The second entry is the modification time. Its 250000 microseconds are the .25 expected
    // below, so a date cut to whole seconds would fail.
    struct timeval times[2] = { { 1700000000, 0 }, { 1700000000, 250000 } };
    ::utimes((dir / "f").c_str(), times);
    ::symlink("f", (dir / "link").c_str());

    // With traverseLink true the size of 5 bytes and the mode 0640 are those of f, reached through
    // the link.
    auto attrs = fm().fileAttributesAtPath_traverseLink(dir / "link", true);
    ASSERT_TRUE(attrs);
    EXPECT_TRUE(attrs->get<String>(NSFileType)->isEqualToString(NSFileTypeRegular));
    EXPECT_EQ(attrs->get<Number>(NSFileSize)->longLongValue(), 5);
    EXPECT_EQ(attrs->get<Number>(NSFilePosixPermissions)->intValue(), 0640);
    EXPECT_EQ(attrs->get<Number>(NSFileOwnerAccountID)->longLongValue(), geteuid());
    auto date = attrs->get<Date>(NSFileModificationDate);
    ASSERT_TRUE(date);
    // A double near 1.7 billion has steps of about 0.00000024, so the tolerance allows a few steps
    // of rounding but no lost fraction.
    EXPECT_NEAR(date->timeIntervalSince1970(), 1700000000.25, 1e-6);

    auto linkAttrs = fm().fileAttributesAtPath_traverseLink(dir / "link", false);
    EXPECT_TRUE(linkAttrs->get<String>(NSFileType)->isEqualToString(NSFileTypeSymbolicLink));
    EXPECT_TRUE(fm().fileAttributesAtPath_traverseLink(dir.path(), true)->get<String>(NSFileType)->isEqualToString(NSFileTypeDirectory));
    EXPECT_FALSE(fm().fileAttributesAtPath_traverseLink(dir / "missing", true));

    // The date alone, through the link or of the link itself.
    ::symlink("missing", (dir / "dangling").c_str());
    auto alone = fm().modificationDateAtPath_traverseLink(dir / "link", true);
    ASSERT_TRUE(alone);
    EXPECT_NEAR(alone->timeIntervalSince1970(), 1700000000.25, 1e-6);
    // A dangling link still has a date of its own; following it, as on the next line, has nothing
    // to find and must fail with a reason.
    EXPECT_TRUE(fm().modificationDateAtPath_traverseLink(dir / "dangling", false));
    EXPECT_FALSE(fm().modificationDateAtPath_traverseLink(dir / "dangling", true));
    EXPECT_FALSE(fm().lastError().empty());
}

TEST(FileManager, ChangeAttributes)
{
    TempDir dir;
    dir.write("f", "x", 0644);
    auto when = Date::withTimeIntervalSince1970(1600000000.5);
    // Two attributes go in one call, and both are checked afterwards. The half second in the date
    // tests that fractions are written as well as read.
    auto attrs = Dictionary::of({ { S(NSFilePosixPermissions), Number::withInt(0600) }, { S(NSFileModificationDate), when } });
    ASSERT_TRUE(fm().changeFileAttributes_atPath(*attrs, dir / "f")) << fm().lastError();
    EXPECT_EQ(modeOf(dir / "f"), 0600u);
    auto back = fm().fileAttributesAtPath_traverseLink(dir / "f", true)->get<Date>(NSFileModificationDate);
    EXPECT_NEAR(back->timeIntervalSince1970(), 1600000000.5, 1e-6);
    EXPECT_FALSE(fm().changeFileAttributes_atPath(*attrs, dir / "missing"));
    // An unknown account name fails when it is looked up, so this case behaves the same with and
    // without the right to change owners.
    auto badUser = Dictionary::of({ { S(NSFileOwnerAccountName), S("no-such-user-here") } });
    EXPECT_FALSE(fm().changeFileAttributes_atPath(*badUser, dir / "f"));
    EXPECT_NE(fm().lastError().find("no-such-user-here"), std::string::npos);
}

TEST(FileManager, CreateFileAndDirectory)
{
    TempDir dir;
    auto contents = Data::withBytes("hello");
    auto attrs = Dictionary::of({ { S(NSFilePosixPermissions), Number::withInt(0600) } });
    ASSERT_TRUE(fm().createFileAtPath_contents_attributes(dir / "f", contents.get(), attrs.get()));
    EXPECT_EQ(dir.read("f"), "hello");
    EXPECT_EQ(modeOf(dir / "f"), 0600u);
    // Null contents mean an empty file, and null attributes are accepted.
    ASSERT_TRUE(fm().createFileAtPath_contents_attributes(dir / "empty", nullptr, nullptr));
    EXPECT_EQ(dir.read("empty"), "");
    EXPECT_FALSE(fm().createFileAtPath_contents_attributes(dir / "no/such/folder/f", nullptr, nullptr));

    // Under this umask a plain mkdir with 0755 would give 0700, so the test sees whether the
    // requested mode is set explicitly. The old mask returns before the first assertion, since a
    // failed one would leave the test and keep the mask for later tests.
    mode_t old = ::umask(077);
    auto open = Dictionary::of({ { S(NSFilePosixPermissions), Number::withInt(0755) } });
    bool made = fm().createDirectoryAtPath_attributes(dir / "d", open.get());
    ::umask(old);
    ASSERT_TRUE(made) << fm().lastError();
    EXPECT_EQ(modeOf(dir / "d"), 0755u) << "asked-for permissions are not masked";
    // Naming the current user as owner needs no privilege, so an owner attribute can be tested in
    // an ordinary run.
    auto priv = Dictionary::of({ { S(NSFilePosixPermissions), Number::withInt(0700) }, { S(NSFileOwnerAccountID), Number::withInt(int(geteuid())) } });
    ASSERT_TRUE(fm().createDirectoryAtPath_attributes(dir / "p", priv.get())) << fm().lastError();
    EXPECT_EQ(modeOf(dir / "p"), 0700u);
    EXPECT_FALSE(fm().createDirectoryAtPath_attributes(dir / "d", nullptr)) << "fails when it exists";
    EXPECT_FALSE(fm().createDirectoryAtPath_attributes(dir / "a/b", nullptr)) << "one level only";
    auto badOwner = Dictionary::of({ { S(NSFileOwnerAccountName), S("no-such-user-here") } });
    EXPECT_FALSE(fm().createDirectoryAtPath_attributes(dir / "x", badOwner.get()));
    EXPECT_FALSE(fm().fileExistsAtPath(dir / "x")) << "a directory without its attributes does not stay";
}

TEST(FileManager, RemovesTreesWithoutFollowingLinks)
{
    TempDir dir;
    ::mkdir((dir / "outside").c_str(), 0755);
    // The tree built below holds nested folders, a hidden file, a file without any permissions,
    // and links to this folder and this file. If removal followed a link, this content would be
    // lost.
    dir.write("outside/keep", "precious");
    ::mkdir((dir / "tree").c_str(), 0755);
    ::mkdir((dir / "tree/a").c_str(), 0755);
    ::mkdir((dir / "tree/a/b").c_str(), 0700);
    dir.write("tree/.hidden", "");
    dir.write("tree/a/b/c", "", 0000);
    ::symlink((dir / "outside").c_str(), (dir / "tree/a/toOutside").c_str());
    ::symlink((dir / "outside/keep").c_str(), (dir / "tree/fileLink").c_str());
    ASSERT_TRUE(fm().removeFileAtPath_handler(dir / "tree")) << fm().lastError();
    EXPECT_FALSE(fm().fileExistsAtPath(dir / "tree"));
    EXPECT_EQ(dir.read("outside/keep"), "precious");

    dir.write("single", "x");
    EXPECT_TRUE(fm().removeFileAtPath_handler(dir / "single"));
    ::symlink((dir / "outside").c_str(), (dir / "linkToDir").c_str());
    // The link points to a folder that is not empty; only the link may go, with no descent into
    // the folder.
    EXPECT_TRUE(fm().removeFileAtPath_handler(dir / "linkToDir"));
    EXPECT_TRUE(fm().fileExistsAtPath(dir / "outside/keep")) << "removing a link leaves its target";
    EXPECT_FALSE(fm().removeFileAtPath_handler(dir / "missing"));
    // This path leads to the temporary directory itself. The removal has to be refused, and the
    // next line shows the directory is still there.
    EXPECT_FALSE(fm().removeFileAtPath_handler(dir / "outside/.."));
    EXPECT_TRUE(fm().fileExistsAtPath(dir.path()));
}

namespace {
// A handler object registered with the runtime that lets removal go on.
struct ProceedHandler : Object {
    // Counts how often the manager asked, raised by the method registered in the test below.
    int asked = 0;
};
} // namespace

TEST(FileManager, RemovalHandlerDecidesWhetherToGoOn)
{
    if (runningAsRoot())
        GTEST_SKIP() << "root can remove everything";
    // Static, so the class is registered once in the process even when the test is run repeatedly.
    static Class& cls = Class::define<ProceedHandler>("IOTestProceedHandler")
                            .method<ProceedHandler>("fileManager:shouldProceedAfterError:", [](ProceedHandler& self, Arguments) -> Ref<Object> {
                                ++self.asked;
                                return Number::yes();
                            });
    (void)cls;
    TempDir dir;
    ::mkdir((dir / "tree").c_str(), 0755);
    ::mkdir((dir / "tree/locked").c_str(), 0755);
    // Both files are made before locked loses its write permission. After that stuck cannot be
    // removed, and so neither can locked nor tree, which are not empty.
    dir.write("tree/locked/stuck", "");
    dir.write("tree/free", "");
    ::chmod((dir / "tree/locked").c_str(), 0555);
    EXPECT_FALSE(fm().removeFileAtPath_handler(dir / "tree"));
    EXPECT_NE(fm().lastError().find("stuck"), std::string::npos) << fm().lastError();

    auto handler = make<ProceedHandler>();
    // Still false although the handler says yes: its answer lets the removal go on to other
    // entries, but the tree as a whole stays.
    EXPECT_FALSE(fm().removeFileAtPath_handler(dir / "tree", handler.get()));
    // Not an exact count, because the folders that cannot be emptied may lead to questions of
    // their own.
    EXPECT_GE(handler->asked, 1);
    EXPECT_FALSE(fm().fileExistsAtPath(dir / "tree/free")) << "the handler let the removal go past the stuck entry";
}

TEST(FileManager, ContentsAtPath)
{
    TempDir dir;
    std::string big(300000, 'q');
    dir.write("big", big);
    dir.write("empty", "");
    // No limit is given here; the same file is refused further down when 1000 bytes are the most
    // allowed.
    auto data = fm().contentsAtPath(dir / "big");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->stringView(), big);
    auto empty = fm().contentsAtPath(dir / "empty");
    ASSERT_TRUE(empty) << "an empty file is empty data, not none";
    EXPECT_EQ(empty->length(), 0u);

    EXPECT_FALSE(fm().contentsAtPath(dir / "big", 1000));
    EXPECT_NE(fm().lastError().find("too large"), std::string::npos) << fm().lastError();
    EXPECT_FALSE(fm().contentsAtPath(dir.path()));
    EXPECT_NE(fm().lastError().find("directory"), std::string::npos);
    EXPECT_FALSE(fm().contentsAtPath(dir / "missing"));
    ::mkfifo((dir / "fifo").c_str(), 0644);
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a wrong
    // implementation would hang the test and not just fail it.
    EXPECT_FALSE(fm().contentsAtPath(dir / "fifo")) << "a FIFO is refused, not waited on";
    // Reading this device never reaches an end, so it must be turned down by its kind and not by
    // reading until a limit.
    EXPECT_FALSE(fm().contentsAtPath("/dev/zero")) << "an endless device is refused";

    // Files in /proc report size 0 although they have content. Trusting the reported size would
    // give empty data, so the check looks for a line that is known to be in this file.
    auto status = fm().contentsAtPath("/proc/self/status");
    ASSERT_TRUE(status) << "a file that reports size 0 is read to its end";
    EXPECT_NE(status->stringView().find("Pid:"), std::string_view::npos);
}

TEST(FileManager, AtomicWriteReplacesWholeAndKeepsMode)
{
    TempDir dir;
    dir.write("target", "old contents", 0640);
    ASSERT_TRUE(fm().writeToFile_atomically(*Data::withBytes("new"), dir / "target"));
    EXPECT_EQ(dir.read("target"), "new");
    // Replacing a file by a new one would give it the new file's mode, so the old 0640 has to be
    // carried over.
    EXPECT_EQ(modeOf(dir / "target"), 0640u);
    EXPECT_EQ(entriesOf(dir.path()), std::set<std::string> { "target" }) << "no temporary file stays behind";

    ::symlink("target", (dir / "link").c_str());
    // The write must reach what the link points to. Renaming a new file onto the link's own path
    // would replace the link and leave target with its old text.
    ASSERT_TRUE(fm().writeToFile_atomically(std::string_view("through"), dir / "link"));
    EXPECT_EQ(dir.read("target"), "through");
    struct stat st;
    ::lstat((dir / "link").c_str(), &st);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";

    // The last argument turns the atomic way off; the file does not exist yet, so this also covers
    // creation by a direct write.
    ASSERT_TRUE(fm().writeToFile_atomically(std::string_view("plain"), dir / "direct", false));
    EXPECT_EQ(dir.read("direct"), "plain");
    // A directory cannot be replaced by a file, and on the next line the parent folder is missing:
    // both are plain failures.
    EXPECT_FALSE(fm().writeToFile_atomically(std::string_view("x"), dir.path()));
    EXPECT_FALSE(fm().writeToFile_atomically(std::string_view("x"), dir / "no/such/dir/f"));
}

TEST(FileManager, AtomicWriteOfANameNearTheLengthLimit)
{
    TempDir dir;
    // Linux file systems commonly allow 255 bytes in a name. A temporary name made by adding more
    // than 5 characters to this one of 250 would be refused, although the target itself is valid.
    std::string name(250, 'n');
    dir.write(name, "old");
    ASSERT_TRUE(fm().writeToFile_atomically(std::string_view("new"), dir / name)) << fm().lastError();
    EXPECT_EQ(dir.read(name), "new");
    EXPECT_EQ(entriesOf(dir.path()), std::set<std::string> { name }) << "no temporary file stays";
}

TEST(FileManager, FailedAtomicWriteLeavesOldFile)
{
    TempDir dir;
    dir.write("target", "old contents");
    // A file-size limit makes the write itself fail half-way, even for root.
    struct rlimit old;
    ::getrlimit(RLIMIT_FSIZE, &old);
    // Lowers only the soft limit. The hard limit stays as it was, so the old value can be set
    // again without privilege.
    struct rlimit small = old;
    small.rlim_cur = 4096;
    // Going over the limit sends SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write returns an error that the manager can report.
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    // 100000 bytes run past the limit of 4096, so the data can only be written in part. Limit and
    // handler are restored straight after the call, before any check prints output that the limit
    // could also cut off.
    bool ok = fm().writeToFile_atomically(std::string(100000, 'n'), dir / "target");
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(fm().lastError().empty());
    // Neither the shortened new data nor a leftover temporary file may be visible; the old file
    // has to be whole, as if the call had not been made.
    EXPECT_EQ(dir.read("target"), "old contents");
    EXPECT_EQ(entriesOf(dir.path()), std::set<std::string> { "target" });
}

TEST(FileManager, CopyTreeKeepsModesDatesAndLinks)
{
    TempDir dir;
    ::mkdir((dir / "src").c_str(), 0750);
    ::mkdir((dir / "src/sub").c_str(), 0700);
    dir.write("src/sub/tool", "#!/bin/sh\n", 0755);
    dir.write("src/.hidden", "h", 0600);
    ::symlink("sub/tool", (dir / "src/link").c_str());
    // Whole seconds, so the copied date can be compared exactly below, without a tolerance.
    struct timeval times[2] = { { 1500000000, 0 }, { 1500000000, 0 } };
    ::utimes((dir / "src/sub/tool").c_str(), times);

    ASSERT_TRUE(fm().copyPath_toPath(dir / "src", dir / "dst")) << fm().lastError();
    EXPECT_EQ(dir.read("dst/sub/tool"), "#!/bin/sh\n");
    EXPECT_EQ(modeOf(dir / "dst/sub/tool"), 0755u);
    EXPECT_EQ(modeOf(dir / "dst"), 0750u);
    EXPECT_EQ(modeOf(dir / "dst/sub"), 0700u);
    EXPECT_EQ(dir.read("dst/.hidden"), "h");
    // The link's text is copied as it is. Being relative, it leads to the tool inside the copy and
    // not back to the source.
    EXPECT_EQ(std::filesystem::read_symlink(dir / "dst/link"), "sub/tool");
    auto date = fm().fileAttributesAtPath_traverseLink(dir / "dst/sub/tool", true)->get<Date>(NSFileModificationDate);
    EXPECT_EQ(date->timeIntervalSince1970(), 1500000000.0);

    EXPECT_FALSE(fm().copyPath_toPath(dir / "src", dir / "dst")) << "the destination exists";
    EXPECT_NE(fm().lastError().find("exists"), std::string::npos);
    // The destination lies inside the source, so a copy that went ahead could keep meeting its own
    // output. It has to be refused before inner is created, as the next line checks.
    EXPECT_FALSE(fm().copyPath_toPath(dir / "src", dir / "src/sub/inner")) << "a folder into itself";
    EXPECT_FALSE(fm().fileExistsAtPath(dir / "src/sub/inner"));
    EXPECT_FALSE(fm().copyPath_toPath(dir / "missing", dir / "other"));

    ::mkfifo((dir / "src/fifo").c_str(), 0644);
    // A FIFO cannot be copied like a file, so this copy fails although the other entries of src
    // are the ones that were copied before.
    EXPECT_FALSE(fm().copyPath_toPath(dir / "src", dir / "partial"));
    EXPECT_FALSE(fm().fileExistsAtPath(dir / "partial")) << "a failed copy leaves nothing behind";
}

TEST(FileManager, AFailedCopyNeverRemovesWhatAnotherProcessPutAtTheDestination)
{
    // The destination appears after the copy has looked for it and before it
    // makes it: the copy fails, and what the other side made stays whole.
    // An inotify watch on the source sees the copy start listing it, and a
    // large listing keeps the copy busy while the destination is made.
    TempDir dir;
    ::mkdir((dir / "src").c_str(), 0755);
    for (int i = 0; i < 2000; ++i)
        ::close(::open((dir / ("src/f" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    bool raced = false;
    // Which side wins is up to timing, so up to 20 attempts are made, ending with the first one
    // where the other thread made the destination. Each attempt uses a new name, since the last
    // one leaves its destination behind.
    for (int attempt = 0; attempt < 20 && !raced; ++attempt) {
        std::string to = dir / ("dst" + std::to_string(attempt));
        int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        // The watch has to be in place before the copy starts. If the opening of src were missed,
        // the thread's read could wait forever and join() with it.
        ASSERT_GE(::inotify_add_watch(watch, (dir / "src").c_str(), IN_OPEN), 0);
        bool made = false;
        std::thread other([&] {
            alignas(inotify_event) char buffer[4096];
            // Blocks until src is opened, which is the signal to make the destination. If the copy
            // has made it first, mkdir fails and made stays false.
            if (::read(watch, buffer, sizeof buffer) <= 0)
                return;
            if (::mkdir(to.c_str(), 0700) != 0)
                return;
            int fd = ::open((to + "/precious").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            made = fd >= 0 && ::write(fd, "mine", 4) == 4;
            ::close(fd);
        });
        bool copied = fm().copyPath_toPath(dir / "src", to);
        // Waits for the thread before made is read and the watch descriptor is closed, as the
        // thread uses both.
        other.join();
        ::close(watch);
        if (!made)
            continue; // the copy made the destination first
        raced = true;
        EXPECT_FALSE(copied);
        // read() takes a name relative to the temporary directory, so the directory's path and the
        // slash after it are cut off, leaving for example "dst0/precious".
        EXPECT_EQ(dir.read(to.substr(dir.path().size() + 1) + "/precious"), "mine") << "the copy removed another's destination";
    }
    if (!raced)
        GTEST_SKIP() << "the destination never appeared inside the copy's window";
}

TEST(FileManager, MoveWithinAndAcrossFileSystems)
{
    TempDir dir;
    dir.write("a", "moving");
    ASSERT_TRUE(fm().movePath_toPath(dir / "a", dir / "b"));
    EXPECT_EQ(dir.read("b"), "moving");
    EXPECT_FALSE(fm().fileExistsAtPath(dir / "a"));
    dir.write("c", "");
    // A plain rename would silently replace the file c, so the move has to look for an existing
    // destination or use a call that refuses one.
    EXPECT_FALSE(fm().movePath_toPath(dir / "b", dir / "c")) << "never over an existing entry";
    EXPECT_EQ(dir.read("b"), "moving");
    EXPECT_NE(fm().lastError().find("already exists"), std::string::npos) << fm().lastError();
    ::mkdir((dir / "full").c_str(), 0755);
    ::mkdir((dir / "empty").c_str(), 0755);
    dir.write("full/kept", "kept");
    EXPECT_FALSE(fm().movePath_toPath(dir / "full", dir / "empty")) << "nor over an empty folder, which rename would replace";
    EXPECT_EQ(dir.read("full/kept"), "kept");

    // Different st_dev values mean different file systems, where rename fails with EXDEV and a
    // move has to copy the tree and then remove the source. Without a second, writable file system
    // that way cannot be tried, so the rest is skipped.
    struct stat tmpStat, shmStat;
    if (::stat(dir.path().c_str(), &tmpStat) != 0 || ::stat("/dev/shm", &shmStat) != 0 || tmpStat.st_dev == shmStat.st_dev
        || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second file system to move across";
    ::mkdir((dir / "tree").c_str(), 0755);
    dir.write("tree/inner", "across");
    // Lies outside the TempDir, so the test removes it itself at the end. The process id keeps
    // test runs at the same time from meeting at one path.
    std::string far = "/dev/shm/ferrule-io-move-" + std::to_string(getpid());
    ASSERT_TRUE(fm().movePath_toPath(dir / "tree", far)) << fm().lastError();
    EXPECT_FALSE(fm().fileExistsAtPath(dir / "tree"));
    auto data = fm().contentsAtPath(far + "/inner");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->stringView(), "across");
    fm().removeFileAtPath_handler(far);
}

TEST(System, RealPathNamesWhatAPathLeadsTo)
{
    TempDir dir;
    std::string base = platform::sys::realpath(dir.path()).value(); // /tmp itself may be a link
    ::mkdir((dir / "sub").c_str(), 0700);
    dir.write("sub/f", "x");
    ::symlink("sub", (dir / "link").c_str());
    ::symlink("sub/f", (dir / "filelink").c_str());
    ::symlink("missing", (dir / "dangling").c_str());
    ::symlink("loop", (dir / "loop").c_str());
    // Besides links at the end and in the middle of a path, the table covers the failures: a
    // missing name, a link to nothing, a link to itself, and a trailing slash after a regular
    // file, which asks for a directory.
    struct Case {
        std::string path;
        std::string expected; // empty: an error
    } cases[] = {
        { dir / "sub/f", base + "/sub/f" },
        { dir / "link/f", base + "/sub/f" },
        { dir / "filelink", base + "/sub/f" },
        { dir / "sub/../sub/./f", base + "/sub/f" },
        { dir / "link", base + "/sub" },
        { dir / "missing", "" },
        { dir / "dangling", "" },
        { dir / "loop", "" },
        { dir / "sub/f/", "" },
    };
    for (const auto& c : cases) {
        // A failed result is replaced by a marker text in the comparison below, so a wrong failure
        // is reported with its path and value() is not called on an error.
        auto r = platform::sys::realpath(c.path);
        if (c.expected.empty())
            EXPECT_FALSE(r) << c.path;
        else
            EXPECT_EQ(r ? r.value() : "<error>", c.expected) << c.path;
    }
}
