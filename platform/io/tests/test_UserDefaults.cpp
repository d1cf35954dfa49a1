/*
 * Checks the UserDefaults store against real files in a TempDir. Tests commonly write through one
 * object and read through another on the same path, so the answer has to come from the file.
 * Competing writers are played by a second object, by forked children, or by a separate descriptor
 * holding the lock file. The failure tests read lastError() or the captured stderr, and two of
 * them then call synchronize() to show that a change which could not be written was kept and gets
 * stored later.
 */
#include "StderrCapture.h"
#include "tests/support/TempDir.h"

#include "platform/core/Exception.h"
#include "platform/core/Number.h"
#include "platform/io/FileManager.h"
#include "platform/io/UserDefaults.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <set>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using platform::testing::StderrCapture;
using testsupport::TempDir;

namespace {

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t occurrences(const std::string& text, const std::string& needle)
{
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// A set, so the order in which the folder lists its entries does not matter.
std::set<std::string> entriesOf(const std::string& dir)
{
    std::set<std::string> names;
    auto listing = FileManager::defaultManager()->directoryContentsAtPath(dir);
    for (const auto& n : *listing)
        names.insert(cast<String>(n)->utf8());
    return names;
}

} // namespace

TEST(UserDefaults, EveryKindRoundTripsThroughTheFile)
{
    TempDir dir;
    std::string path = dir / "config/ferrule/defaults.plist"; // folders made on the first write
    {
        // The inner scope destroys this writer before `again` is made, so the values below can
        // come only from the file.
        UserDefaults defaults(path);
        ASSERT_TRUE(defaults.setObject_forKey(S("/usr/local/bin/ruby"), "RBContext:Interpreter")) << defaults.lastError();
        defaults.setInteger_forKey(-12, "count");
        defaults.setBool_forKey(true, "flag");
        defaults.setDouble_forKey(2.5, "ratio");
        // The length is given because the data starts with a zero byte, where a C string would
        // end.
        defaults.setObject_forKey(Data::withBytes(std::string_view("\x00\xff", 2)), "blob");
        defaults.setObject_forKey(Array::of({ S("a"), Number::withInt(1) }), "list");
        defaults.setObject_forKey(Dictionary::of({ { S("k"), S("v") } }), "map");
        defaults.setObject_forKey(S("YES"), "textFlag");
        defaults.setObject_forKey(S("42"), "textNumber");
    }
    UserDefaults again(path);
    EXPECT_EQ(again.stringForKey("RBContext:Interpreter")->utf8(), "/usr/local/bin/ruby");
    EXPECT_EQ(again.integerForKey("count"), -12);
    EXPECT_EQ(again.stringForKey("count")->utf8(), "-12") << "a number answers as text";
    EXPECT_TRUE(again.boolForKey("flag"));
    EXPECT_DOUBLE_EQ(again.doubleForKey("ratio"), 2.5);
    EXPECT_FLOAT_EQ(again.floatForKey("ratio"), 2.5f);
    ASSERT_TRUE(again.dataForKey("blob"));
    EXPECT_EQ(again.dataForKey("blob")->stringView(), std::string_view("\x00\xff", 2));
    ASSERT_TRUE(again.arrayForKey("list"));
    EXPECT_TRUE(again.arrayForKey("list")->isEqual(Array::of({ S("a"), Number::withInt(1) }).get()));
    EXPECT_EQ(again.dictionaryForKey("map")->get<String>("k")->utf8(), "v");
    // Text is converted on reading: "YES" answers as true and, below, "42" as the number 42.
    EXPECT_TRUE(again.boolForKey("textFlag"));
    EXPECT_EQ(again.integerForKey("textNumber"), 42);

    // A missing key or a value of the wrong kind gives null, false or 0 and raises nothing.
    EXPECT_FALSE(again.objectForKey("missing"));
    EXPECT_FALSE(again.stringForKey("list")) << "a list is not a string";
    EXPECT_FALSE(again.boolForKey("missing"));
    EXPECT_EQ(again.integerForKey("missing"), 0);
    EXPECT_FALSE(again.arrayForKey("map"));
    // Exactly the nine keys set above; asking for missing ones added none.
    EXPECT_EQ(again.dictionaryRepresentation()->count(), 9u);

    std::string bytes = dir.read("config/ferrule/defaults.plist");
    EXPECT_EQ(bytes.rfind("<?xml", 0), 0u) << "stored as an XML property list";
    // Besides the store only its lock file remains; a leftover temporary file would fail this.
    EXPECT_EQ(entriesOf(dir / "config/ferrule"), (std::set<std::string> { "defaults.plist", "defaults.plist.lock" }));
}

TEST(UserDefaults, ChangesOfOthersAreSeenAndRemovalsWritten)
{
    TempDir dir;
    UserDefaults a(dir / "d.plist");
    UserDefaults b(dir / "d.plist");
    a.setObject_forKey(S("one"), "shared");
    EXPECT_EQ(b.stringForKey("shared")->utf8(), "one");
    b.setObject_forKey(S("two"), "other");
    // b added "other" after a's last write, so a has to merge its removal with the file's present
    // content instead of writing out what it knew before.
    a.removeObjectForKey("shared");
    EXPECT_FALSE(b.objectForKey("shared"));
    EXPECT_EQ(a.stringForKey("other")->utf8(), "two") << "a wrote its removal over b's addition without losing it";
    EXPECT_TRUE(a.synchronize());
}

TEST(UserDefaults, ProcessesWritingAtOnceLoseNoKey)
{
    TempDir dir;
    std::string path = dir / "d.plist";
    constexpr int processes = 6, keys = 20;
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Made after the fork, so each child opens the lock file for itself. A descriptor
            // inherited from the parent would share one flock among the children and hold none of
            // them off.
            UserDefaults mine(path);
            bool ok = true;
            // The write stands before "&& ok", so a failure does not skip the remaining keys. The
            // values differ for each process and key: process 2 stores 2007 under "p2.k7".
            for (int k = 0; k < keys; ++k)
                ok = mine.setInteger_forKey(p * 1000 + k, "p" + std::to_string(p) + ".k" + std::to_string(k)) && ok;
            // Ends the child on the spot, so it runs neither this frame's destructors nor the rest
            // of the test.
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    // Waiting for every child first means all 120 writes are over before the reader looks.
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    UserDefaults reader(path);
    auto all = reader.dictionaryRepresentation();
    EXPECT_EQ(all->count(), size_t(processes * keys));
    for (int p = 0; p < processes; ++p)
        for (int k = 0; k < keys; ++k)
            EXPECT_EQ(reader.integerForKey("p" + std::to_string(p) + ".k" + std::to_string(k)), p * 1000 + k);
}

TEST(UserDefaults, DamagedFileIsReportedOnceAndKept)
{
    TempDir dir;
    std::string junk = "<?xml version=\"1.0\"?><plist><dict><key>unterminated";
    dir.write("d.plist", junk);
    // Started before the object exists, so a report made at any point from construction to the
    // second write is counted.
    StderrCapture capture;
    UserDefaults defaults(dir / "d.plist");
    EXPECT_FALSE(defaults.objectForKey("anything"));
    EXPECT_FALSE(defaults.objectForKey("else"));
    ASSERT_TRUE(defaults.setObject_forKey(S("fresh"), "key")) << defaults.lastError();
    ASSERT_TRUE(defaults.setObject_forKey(S("again"), "key2"));
    std::string log = capture.finish();
    EXPECT_EQ(occurrences(log, "is damaged"), 1u) << log;
    EXPECT_EQ(dir.read("d.plist.corrupt"), junk) << "the damaged bytes are kept before the file is written over";
    UserDefaults reader(dir / "d.plist");
    EXPECT_EQ(reader.stringForKey("key")->utf8(), "fresh");
    // Only the two new keys: nothing was salvaged from the damaged text.
    EXPECT_EQ(reader.dictionaryRepresentation()->count(), 2u);

    // A second damage keeps the first copy and adds another.
    std::string junk2 = "garbage";
    dir.write("d.plist", junk2);
    StderrCapture quiet;
    UserDefaults later(dir / "d.plist");
    ASSERT_TRUE(later.setObject_forKey(S("x"), "k"));
    quiet.finish();
    EXPECT_EQ(dir.read("d.plist.corrupt"), junk);
    // The name ".corrupt" was taken, so the second copy got a number and the first kept its bytes.
    EXPECT_EQ(dir.read("d.plist.corrupt.1"), junk2);
}

// A file that cannot be read at all (too large, or not a file) is neither
// copied nor written over, and the report says so.
TEST(UserDefaults, AnUnreadableFileIsLeftAsItIs)
{
    TempDir dir;
    // A folder in the file's place cannot be read as a file even by root, whom permission bits
    // would not stop.
    mkdir((dir / "d.plist").c_str(), 0700);
    StderrCapture capture;
    UserDefaults defaults(dir / "d.plist");
    EXPECT_FALSE(defaults.objectForKey("anything"));
    EXPECT_FALSE(defaults.setObject_forKey(S("fresh"), "key"));
    EXPECT_NE(defaults.lastError().find("not written over"), std::string::npos) << defaults.lastError();
    std::string log = capture.finish();
    EXPECT_NE(log.find("cannot be read"), std::string::npos) << log;
    EXPECT_EQ(log.find(".corrupt"), std::string::npos) << log;
}

TEST(UserDefaults, FailedWriteKeepsTheChangeForLater)
{
    TempDir dir;
    // A regular file where the path needs a folder makes the write fail for every user, root
    // included.
    dir.write("blocker", "a file where a folder should be");
    UserDefaults defaults(dir / "blocker/d.plist");
    EXPECT_FALSE(defaults.setObject_forKey(S("v"), "k"));
    EXPECT_FALSE(defaults.lastError().empty());
    EXPECT_EQ(defaults.stringForKey("k")->utf8(), "v") << "still visible here";
    ::unlink((dir / "blocker").c_str());
    // With the blocker gone the folder can be made, and the change still held in memory reaches
    // the file.
    EXPECT_TRUE(defaults.synchronize()) << defaults.lastError();
    EXPECT_EQ(UserDefaults(dir / "blocker/d.plist").stringForKey("k")->utf8(), "v");
}

TEST(UserDefaults, AWriterHeldOffByAnotherGivesUpInTimeAndKeepsTheChange)
{
    TempDir dir;
    UserDefaults defaults(dir / "d.plist");
    // This write also creates the lock file, which the open below expects to find because it
    // passes no O_CREAT.
    ASSERT_TRUE(defaults.setObject_forKey(S("first"), "k"));
    // Another holder of the store's lock (a second open file is a second holder).
    int holder = ::open((dir / "d.plist.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // The timeout is static and so applies to every store in the process. It is shortened to keep
    // the test quick and set to 10000 ms again before the end.
    UserDefaults::setLockTimeout(std::chrono::milliseconds(200));
    EXPECT_FALSE(defaults.setObject_forKey(S("second"), "k"));
    EXPECT_NE(defaults.lastError().find("stayed locked by another process"), std::string::npos) << defaults.lastError();
    ::close(holder);
    // Closing the holder's only descriptor released its flock, so the pending "second" can now be
    // written.
    EXPECT_TRUE(defaults.synchronize()) << defaults.lastError();
    UserDefaults::setLockTimeout(std::chrono::milliseconds(10000));
    EXPECT_EQ(UserDefaults(dir / "d.plist").stringForKey("k")->utf8(), "second");
}

TEST(UserDefaults, RejectsValuesThatAreNoPropertyLists)
{
    TempDir dir;
    UserDefaults defaults(dir / "d.plist");
    try {
        defaults.setObject_forKey(FileManager::defaultManager(), "k");
        FAIL() << "nothing raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), NSInvalidArgumentException);
    }
    // The value is refused before anything is written, so not even an empty store appears.
    EXPECT_FALSE(FileManager::defaultManager()->fileExistsAtPath(dir / "d.plist"));
}

TEST(UserDefaults, RegisteredValuesAreFallbacksOnly)
{
    TempDir dir;
    UserDefaults defaults(dir / "d.plist");
    defaults.registerDefaults(*Dictionary::of({ { S("QOLog:Threshold"), S("info") }, { S("n"), Number::withInt(3) } }));
    EXPECT_EQ(defaults.stringForKey("QOLog:Threshold")->utf8(), "info");
    // A stored value hides the registered one for its own key only; "n" goes on answering from the
    // registration.
    defaults.setObject_forKey(S("debug"), "QOLog:Threshold");
    EXPECT_EQ(defaults.stringForKey("QOLog:Threshold")->utf8(), "debug");
    EXPECT_EQ(defaults.integerForKey("n"), 3);
    EXPECT_FALSE(UserDefaults(dir / "d.plist").objectForKey("n")) << "registered values are never written";
}

TEST(UserDefaults, StorePathFromTheEnvironment)
{
    const char* oldDefaults = std::getenv("FERRULE_DEFAULTS");
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    // Copied now because the setenv calls below may invalidate the getenv pointers. Afterwards
    // those pointers serve only as null tests, telling whether each variable was set.
    std::string savedDefaults = oldDefaults ? oldDefaults : "", savedConfig = oldConfig ? oldConfig : "";
    setenv("FERRULE_DEFAULTS", "/somewhere/mine.plist", 1);
    EXPECT_EQ(UserDefaults::defaultStorePath(), "/somewhere/mine.plist");
    unsetenv("FERRULE_DEFAULTS");
    setenv("XDG_CONFIG_HOME", "/xdg/config", 1);
    // FERRULE_DEFAULTS names the file itself, while XDG_CONFIG_HOME names a folder to which
    // "ferrule/defaults.plist" is added.
    EXPECT_EQ(UserDefaults::defaultStorePath(), "/xdg/config/ferrule/defaults.plist");
    oldDefaults ? setenv("FERRULE_DEFAULTS", savedDefaults.c_str(), 1) : unsetenv("FERRULE_DEFAULTS");
    oldConfig ? setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
}
