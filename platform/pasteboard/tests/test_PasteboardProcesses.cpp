/*
 * Tests pasteboards shared between processes, with helper programs started through pbtest as the
 * other side. The parent and its helpers meet only in the store on disk, so each test starts
 * helpers, waits for them to end and then reads what they left. Covered are a plain hand-over,
 * several helpers repairing one damaged folder, eight helpers working on one pasteboard at once,
 * and writers killed while they stream a value. The kill tests share a fixture that begins with
 * "old value" in place, and a reader must find that value or a complete new one.
 */
#include "PasteboardTestSupport.h"

#include "platform/pasteboard/Pasteboard.h"
#include "platform/pasteboard/PasteboardTypes.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <random>
#include <thread>

using namespace platform;

class PasteboardProcessTest : public pbtest::RuntimeDirectoryTest { };

TEST_F(PasteboardProcessTest, AChildWritesTheParentReads)
{
    ASSERT_EQ(pbtest::runHelper({ "write", "shared board", std::string(NSStringPboardType), "from the child \u2713" }), 0);
    auto pb = Pasteboard::pasteboardWithName(*S("shared board"));
    ASSERT_EQ(pb->types()->count(), 1u);
    EXPECT_EQ(pb->stringForType(*S(NSStringPboardType))->utf8(), "from the child \u2713");
}

// Processes that find the same damaged folder at once (held at the store's
// lock until every one has found it) set it aside once between them: none
// takes the fresh folder another made, and all of them use that one.
TEST_F(PasteboardProcessTest, ProcessesFindingTheSameDamageSetItAsideOnce)
{
    auto pb = Pasteboard::pasteboardWithName(*S("damaged"));
    pb->declareTypes_owner(*Array::of({ S("old") }), {});
    // The damage: the folder and its state stay, but its lock file is gone.
    ASSERT_EQ(::unlink((store() + "/ndamaged/lock").c_str()), 0);
    std::string storeLock = store() + "/.lock";
    // O_CLOEXEC matters here. A flock lasts as long as some descriptor of the same open file
    // exists, so a helper that inherited this one would keep the lock alive after the test closes
    // it.
    int held = ::open(storeLock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    std::string logPath = m_root + "/helpers.log";
    // One open file serves all six helpers, so that their messages can be counted together.
    int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(log, 0);
    std::vector<pid_t> pids;
    for (int i = 0; i < 6; ++i)
        pids.push_back(pbtest::spawnHelper({ "types", "damaged" }, -1, log));
    ::close(log);
    // Tells whether the process has the store's lock file open, which means it has got as far as
    // asking for the lock; the test itself holds it. A process that has ended, or whose entry
    // cannot be read, counts as false.
    auto holdsStoreLock = [&](pid_t pid) {
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
            if (std::filesystem::read_symlink(e.path(), ec) == storeLock)
                return true;
        return false;
    };
    // Polls every 5 ms for at most 5 seconds, so a helper that never gets to the lock fails the
    // test instead of hanging it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool allWaiting = false;
    while (!allWaiting && std::chrono::steady_clock::now() < deadline) {
        allWaiting = std::all_of(pids.begin(), pids.end(), holdsStoreLock);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // EXPECT rather than ASSERT: the lock must still be released and the helpers waited for when
    // this fails.
    EXPECT_TRUE(allWaiting) << "not every helper found the damaged folder";
    ::close(held);

    // The lock is free now. All helpers must have ended before the log is read, or lines could be
    // missing.
    for (pid_t pid : pids)
        EXPECT_EQ(pbtest::waitFor(pid), 0);
    std::ifstream in(logPath);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // One line for six helpers: one of them set the folder aside, and the other five found the
    // fresh one.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("pasteboard folder ndamaged has no lock file"), std::string::npos) << text;
    std::vector<std::string> entries;
    for (auto& e : std::filesystem::directory_iterator(store()))
        entries.push_back(e.path().filename());
    std::sort(entries.begin(), entries.end());
    // The damaged folder leaves no entry behind under another name.
    EXPECT_EQ(entries, (std::vector<std::string> { ".lock", "ndamaged" }));
    EXPECT_TRUE(std::filesystem::exists(store() + "/ndamaged/lock"));
    EXPECT_EQ(pb->types()->count(), 0u) << "the old handle moves to the fresh folder";
}

TEST_F(PasteboardProcessTest, EightProcessesDeclareWriteAndReadAtOnce)
{
    std::vector<pid_t> pids;
    for (int i = 0; i < 8; ++i)
        pids.push_back(pbtest::spawnHelper({ "hammer", "busy", std::to_string(i), "2.5" }));
    for (pid_t pid : pids)
        EXPECT_EQ(pbtest::waitFor(pid), 0) << "a helper saw a value that was not whole (see its output)";
    // Whatever list won, it is whole and its values belong to it.
    auto pb = Pasteboard::pasteboardWithName(*S("busy"));
    auto types = pb->types();
    ASSERT_EQ(types->count(), 2u);
    std::string writer = cast<String>(types->objectAtIndex(0))->utf8();
    // Both types must come from the same declaration: they differ only in the last character, so a
    // first type "x1a" requires "x1b" as the second.
    EXPECT_EQ(cast<String>(types->objectAtIndex(1))->utf8(), writer.substr(0, writer.size() - 1) + "b");
}

// Sets up the pasteboard "kill" with a known value and supplies the steps for streaming a new
// value into it from a helper that may die at any point.
class KilledWriterTest : public PasteboardProcessTest {
protected:
    void SetUp() override
    {
        PasteboardProcessTest::SetUp();
        m_pb = Pasteboard::pasteboardWithName(*S("kill"));
        m_pb->declareTypes_owner(*Array::of({ S("bin") }), {});
        ASSERT_TRUE(m_pb->setString_forType(*S("old value"), *S("bin")));
    }

    // Starts a helper that streams its standard input to the pasteboard;
    // feeds it `length` bytes of `fill` unless killed first.
    pid_t startWriter(int& feed)
    {
        int p[2];
        // O_CLOEXEC keeps the write end out of the helper. If the helper held it too, it would
        // never see the end of its input.
        EXPECT_EQ(::pipe2(p, O_CLOEXEC), 0);
        pid_t pid = pbtest::spawnHelper({ "stream", "kill", "bin" }, p[0]);
        ::close(p[0]);
        // The caller writes to this end and closes it to end the input. The parent's copy of the
        // read end is already closed, so once the helper is dead a write fails instead of blocking
        // on a full pipe.
        feed = p[1];
        return pid;
    }
    // Writes in chunks of up to 1 MiB and counts what each call accepted, since a pipe may take
    // less than asked. SIGPIPE must be ignored beforehand, or writing to a dead helper would kill
    // the test process.
    static void feed(int fd, size_t length, char fill)
    {
        std::string chunk(1 << 20, fill);
        for (size_t done = 0; done < length;) {
            ssize_t n = ::write(fd, chunk.data(), std::min(chunk.size(), length - done));
            if (n <= 0)
                return; // the writer is gone
            done += size_t(n);
        }
    }
    void expectOldOrWhole(size_t length, char fill)
    {
        auto v = m_pb->dataForType(*S("bin"));
        ASSERT_TRUE(v);
        if (v->stringView() == "old value")
            return;
        // The length rules out a value cut short, and the fill check below rules out bytes from
        // another round.
        ASSERT_EQ(v->length(), length);
        EXPECT_EQ(v->stringView().find_first_not_of(fill), std::string_view::npos);
    }

    Ref<Pasteboard> m_pb;
};

TEST_F(KilledWriterTest, KilledMidWriteOf200MBLeavesTheOldValue)
{
    ::signal(SIGPIPE, SIG_IGN);
    int fd;
    pid_t pid = startWriter(fd);
    // When this returns, all 120 MiB (125829120 bytes) have gone into the pipe, but the pipe is
    // still open. The kill has to come before the close: closing first would show the writer the
    // end of its input and let it finish.
    feed(fd, 120u << 20, 'n'); // of 200 MB: the writer is in the middle
    ::kill(pid, SIGKILL);
    ::close(fd);
    // 128 + 9 = 137 proves the helper died of the signal and did not exit by itself.
    EXPECT_EQ(pbtest::waitFor(pid), 128 + SIGKILL);
    EXPECT_EQ(m_pb->stringForType(*S("bin"))->utf8(), "old value");
    // The half-written bytes are gone with the writer (an unnamed file).
    size_t bytes = 0;
    // Adds up all files in the pasteboard's folder. Under 4096 bytes leaves room for the state and
    // the short old value, but not for a piece of the stream.
    for (auto& e : std::filesystem::directory_iterator(store() + "/nkill"))
        bytes += std::filesystem::file_size(e.path());
    EXPECT_LT(bytes, 4096u);
    // And the pasteboard still takes writes.
    EXPECT_TRUE(m_pb->setString_forType(*S("new value"), *S("bin")));
    EXPECT_EQ(m_pb->stringForType(*S("bin"))->utf8(), "new value");
}

TEST_F(KilledWriterTest, KilledAtAnyMomentLeavesOldOrNew)
{
    ::signal(SIGPIPE, SIG_IGN);
    // A fixed seed gives the same series of delays on every run, though not the same moment in the
    // writer's work.
    std::mt19937 rng(42);
    for (int round = 0; round < 12; ++round) {
        // A new letter each round, 'a' to 'l', so bytes left from an earlier round would be
        // noticed.
        char fill = char('a' + round);
        int fd;
        pid_t pid = startWriter(fd);
        // Feeding needs its own thread, because a write can block on a full pipe while this thread
        // has to sleep and kill. The lambda uses fd and fill by reference, so the join must come
        // before the round ends.
        std::thread feeder([&] {
            feed(fd, 2u << 20, fill);
            ::close(fd);
        });
        // 0 to 19999 microseconds, to spread the kill over different stages of the write.
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 20000));
        ::kill(pid, SIGKILL);
        feeder.join();
        pbtest::waitFor(pid);
        expectOldOrWhole(2u << 20, fill);
        // Back to the old value for the next round.
        m_pb->setString_forType(*S("old value"), *S("bin"));
    }
}
