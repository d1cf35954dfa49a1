// The run loop with real descriptors: pipes, an eventfd wake-up from another
// thread, signals interrupting the wait.

#include <cmath>
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/Timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

using namespace platform;

namespace {

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe()
    {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
        read = fds[0];
        write = fds[1];
    }
    ~Pipe()
    {
        closeRead();
        closeWrite();
    }
    void put(const char* text) { ASSERT_EQ(::write(write, text, strlen(text)), ssize_t(strlen(text))); }
    void closeRead()
    {
        if (read >= 0)
            ::close(read);
        read = -1;
    }
    void closeWrite()
    {
        if (write >= 0)
            ::close(write);
        write = -1;
    }
};

} // namespace

TEST(RunLoop, OneLoopPerThread)
{
    RunLoop* here = &RunLoop::current();
    EXPECT_EQ(here, &RunLoop::current());
    RunLoop* there = nullptr;
    std::thread([&] { there = &RunLoop::current(); }).join();
    EXPECT_NE(here, there);
}

TEST(RunLoop, ReadableDescriptorRunsItsCallback)
{
    auto& loop = RunLoop::current();
    Pipe pipe;
    std::string got;
    auto id = loop.addFileDescriptor(pipe.read, POLLIN, [&](short revents) {
        EXPECT_TRUE(revents & POLLIN);
        char buf[64];
        ssize_t n = ::read(pipe.read, buf, sizeof buf);
        if (n > 0)
            got.append(buf, size_t(n));
    });
    EXPECT_FALSE(loop.runOnce(0)); // nothing to read yet
    pipe.put("hello");
    EXPECT_TRUE(loop.runOnce(5));
    EXPECT_EQ(got, "hello");

    // Hang-up reaches the callback too.
    short seen = 0;
    loop.removeFileDescriptor(id);
    id = loop.addFileDescriptor(pipe.read, POLLIN, [&](short revents) { seen = revents; });
    pipe.closeWrite();
    EXPECT_TRUE(loop.runUntil([&] { return seen != 0; }, 5));
    EXPECT_TRUE(seen & POLLHUP);
    loop.removeFileDescriptor(id);
}

TEST(RunLoop, RemovalFromInsideCallbacks)
{
    auto& loop = RunLoop::current();
    Pipe a, b;
    a.put("x");
    b.put("y");
    int aCalls = 0, bCalls = 0;
    RunLoop::SourceId aId = 0, bId = 0;
    // Whichever runs first removes itself and the other: the other must not
    // be called with the readiness already collected.
    aId = loop.addFileDescriptor(a.read, POLLIN, [&](short) {
        ++aCalls;
        loop.removeFileDescriptor(aId);
        loop.removeFileDescriptor(bId);
    });
    bId = loop.addFileDescriptor(b.read, POLLIN, [&](short) {
        ++bCalls;
        loop.removeFileDescriptor(bId);
        loop.removeFileDescriptor(aId);
    });
    EXPECT_TRUE(loop.runOnce(5));
    EXPECT_EQ(aCalls + bCalls, 1);
    EXPECT_FALSE(loop.runOnce(0.05)); // both gone though both stay readable
    EXPECT_EQ(aCalls + bCalls, 1);
    loop.removeFileDescriptor(12345); // unknown ids are ignored
}

TEST(RunLoop, ClosedDescriptorIsDroppedAfterItsCallback)
{
    auto& loop = RunLoop::current();
    Pipe pipe;
    int calls = 0;
    short seen = 0;
    loop.addFileDescriptor(pipe.read, POLLIN, [&](short revents) {
        ++calls;
        seen = revents;
    });
    pipe.closeRead(); // closed behind the loop's back
    EXPECT_TRUE(loop.runOnce(5));
    EXPECT_TRUE(seen & POLLNVAL);
    EXPECT_FALSE(loop.runOnce(0.02)); // no busy loop on the dead descriptor
    EXPECT_EQ(calls, 1);
}

TEST(RunLoop, ModesAreServedSeparately)
{
    auto& loop = RunLoop::current();
    Pipe pipe;
    pipe.put("x");
    int calls = 0;
    auto id = loop.addFileDescriptor(pipe.read, POLLIN, [&](short) { ++calls; }, "PanelMode");
    int timerCalls = 0;
    auto timer = Timer::timerWithTimeInterval(0, [&](Timer&) { ++timerCalls; }, false);
    loop.addTimer(timer, "PanelMode");
    EXPECT_FALSE(loop.runOnce(0.02));
    EXPECT_EQ(calls + timerCalls, 0);
    EXPECT_TRUE(loop.runOnce(1, "PanelMode"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(timerCalls, 1);
    loop.removeFileDescriptor(id);
}

TEST(RunLoop, NestedServeNeitherReentersNorHandsOnStaleReadiness)
{
    auto& loop = RunLoop::current();
    Pipe a, b;
    a.put("a");
    b.put("b");
    int depth = 0, maxDepth = 0, aCalls = 0, bCalls = 0, emptyReads = 0;
    RunLoop::SourceId aId = 0;
    aId = loop.addFileDescriptor(a.read, POLLIN, [&](short) {
        ++aCalls;
        maxDepth = std::max(maxDepth, ++depth);
        // Serve again before draining: a still readable must not be
        // entered twice, b may be served here.
        loop.runOnce(0);
        char c;
        (void)::read(a.read, &c, 1);
        loop.removeFileDescriptor(aId);
        --depth;
    });
    auto bId = loop.addFileDescriptor(b.read, POLLIN, [&](short) {
        ++bCalls;
        char c;
        if (::read(b.read, &c, 1) != 1)
            ++emptyReads;
    });
    loop.runUntil([&] { return aCalls > 0 && bCalls > 0; }, 5);
    loop.runOnce(0.02);
    EXPECT_EQ(maxDepth, 1);
    EXPECT_EQ(aCalls, 1);
    EXPECT_EQ(bCalls, 1);
    EXPECT_EQ(emptyReads, 0);
    loop.removeFileDescriptor(bId);
}

TEST(RunLoop, WakeUpFromAnotherThreadEndsTheWait)
{
    auto& loop = RunLoop::current();
    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        loop.wakeUp();
    });
    double start = RunLoop::now();
    EXPECT_FALSE(loop.runOnce(30)); // a wake-up runs no callback
    EXPECT_LT(RunLoop::now() - start, 10);
    waker.join();
}

namespace {
std::atomic<int> interrupts { 0 };
void countInterrupt(int) { ++interrupts; }
} // namespace

TEST(RunLoop, SignalDuringTheWaitResumesIt)
{
    interrupts = 0;
    struct sigaction action {}, old {};
    action.sa_handler = countInterrupt; // no SA_RESTART: ppoll sees EINTR
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);
    pthread_t self = pthread_self();
    std::thread interrupter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        pthread_kill(self, SIGUSR1);
    });
    bool fired = false;
    auto timer = Timer::scheduledTimer(0.2, [&](Timer&) { fired = true; }, false);
    double start = RunLoop::now();
    EXPECT_TRUE(RunLoop::current().runOnce(5));
    EXPECT_TRUE(fired);
    EXPECT_GE(RunLoop::now() - start, 0.19);
    interrupter.join();
    EXPECT_EQ(interrupts.load(), 1);
    sigaction(SIGUSR1, &old, nullptr);
}

TEST(RunLoop, RunUntilKeepsItsBounds)
{
    auto& loop = RunLoop::current();
    // Never done: false once the time has passed, not much later.
    double start = RunLoop::now();
    EXPECT_FALSE(loop.runUntil([] { return false; }, 0.15));
    double took = RunLoop::now() - start;
    EXPECT_GE(took, 0.15);
    EXPECT_LT(took, 2);

    // Done through a timer: true well before the bound.
    bool done = false;
    Timer::scheduledTimer(0.05, [&](Timer&) { done = true; }, false);
    start = RunLoop::now();
    EXPECT_TRUE(loop.runUntil([&] { return done; }, 30));
    EXPECT_LT(RunLoop::now() - start, 10);

    // A bound that is not a number is no time at all, never a spin without
    // end (the timer only ends a wait that went wrong).
    bool rescued = false;
    auto rescue = Timer::scheduledTimer(3, [&](Timer&) { rescued = true; }, false);
    start = RunLoop::now();
    EXPECT_FALSE(loop.runUntil([&] { return rescued; }, std::nan("")));
    EXPECT_LT(RunLoop::now() - start, 1);
    rescue->invalidate();

    // Done at once: nothing is served.
    Pipe pipe;
    pipe.put("x");
    int calls = 0;
    auto id = loop.addFileDescriptor(pipe.read, POLLIN, [&](short) { ++calls; });
    EXPECT_TRUE(loop.runUntil([] { return true; }, 1));
    EXPECT_EQ(calls, 0);
    loop.removeFileDescriptor(id);

    // A zero bound still answers done().
    EXPECT_FALSE(loop.runUntil([] { return false; }, 0));
}
