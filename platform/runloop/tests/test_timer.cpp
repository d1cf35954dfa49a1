// Timers on the run loop: target/action through the runtime, blocks,
// invalidation, repetition and order.

#include "platform/core/Class.h"
#include "platform/core/Exception.h"
#include "platform/core/String.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/Timer.h"

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

// A target as a context is one: its class registers the timer's action.
class Checker : public Object {
public:
    // One flag serves the whole class: the constructor sets it and the destructor clears it, so a
    // test can see its target die after giving up its own reference. It is reliable only while a
    // single checker is alive.
    static bool& alive()
    {
        static bool value = false;
        return value;
    }
    Checker() { alive() = true; }
    ~Checker() override { alive() = false; }
    const Class& objectClass() const override
    {
        // Defined once, on the first call. The name registered here has to match the string passed
        // to the timers, colon included.
        static const Class& cls = Class::define<Checker>("TimerTestChecker")
                                      .method<Checker>("checkStatus:", [](Checker& self, Arguments args) -> Ref<Object> {
                                          // Stored before the null test below, so a call with
                                          // something other than a timer still counts and then
                                          // fails the comparison with the expected one.
                                          self.received.push_back(cast<Timer>(args[0]));
                                          if (auto timer = cast<Timer>(args[0]))
                                              self.infoSeen = timer->userInfo();
                                          return {};
                                      });
        return cls;
    }
    std::vector<Ref<Timer>> received;
    Ref<Object> infoSeen;
};

} // namespace

TEST(Timer, OneShotSendsItsActionWithTheTimerOnce)
{
    auto checker = make<Checker>();
    auto info = S("the task");
    auto timer = Timer::scheduledTimer(0.02, checker, "checkStatus:", info, false);
    EXPECT_TRUE(timer->isValid());
    EXPECT_EQ(timer->userInfo(), info);
    EXPECT_TRUE(RunLoop::current().runUntil([&] { return !checker->received.empty(); }, 5));
    // An assertion rather than an expectation, because the next line indexes the first element.
    ASSERT_EQ(checker->received.size(), 1u);
    EXPECT_EQ(checker->received[0], timer);
    EXPECT_EQ(checker->infoSeen, info); // still there while the action runs
    EXPECT_FALSE(timer->isValid());
    EXPECT_FALSE(timer->userInfo()); // let go once fired
    // Leaves 0.05 for a second firing of a 0.02 timer, which would raise the count to 2.
    RunLoop::current().runOnce(0.05);
    EXPECT_EQ(checker->received.size(), 1u);
}

TEST(Timer, InvalidatedTimerNeverFiresAndLetsGoOfItsTarget)
{
    {
        auto checker = make<Checker>();
        auto timer = Timer::scheduledTimer(0.02, checker, "checkStatus:", S("info"), false);
        // Drops the test's own reference, so the flag now depends on what the timer holds.
        checker = {};
        EXPECT_TRUE(Checker::alive()); // held by the timer
        timer->invalidate();
        EXPECT_FALSE(Checker::alive());
        EXPECT_FALSE(timer->isValid());
        timer->invalidate(); // twice is harmless
    }
    int calls = 0;
    auto timer = Timer::scheduledTimer(0.01, [&](Timer&) { ++calls; }, false);
    timer->invalidate();
    // The wait outlasts the 0.01 delay, so a timer still scheduled would have come due here and
    // made the result true.
    EXPECT_FALSE(RunLoop::current().runOnce(0.05));
    EXPECT_EQ(calls, 0);
}

TEST(Timer, UnknownActionRaisesFromTheLoop)
{
    auto checker = make<Checker>();
    // A delay of 0 makes the timer due at once. Scheduling accepts the unknown name; the exception
    // comes only when the loop sends it.
    auto timer = Timer::scheduledTimer(0, checker, "noSuchAction:", {}, false);
    EXPECT_THROW(RunLoop::current().runOnce(1), Exception);
    EXPECT_FALSE(timer->isValid()); // a one-shot timer is done even when its action failed
}

TEST(Timer, RepeatingTimerFiresUntilItInvalidatesItself)
{
    int calls = 0;
    // The callback stops the timer through its argument, so it needs no capture of the variable
    // still being initialised.
    auto timer = Timer::scheduledTimer(0.01, [&](Timer& t) {
        if (++calls == 3)
            t.invalidate();
    }, true);
    EXPECT_TRUE(RunLoop::current().runUntil([&] { return !timer->isValid(); }, 5));
    EXPECT_EQ(calls, 3);
    RunLoop::current().runOnce(0.05);
    EXPECT_EQ(calls, 3);
}

TEST(Timer, LateRepeatingTimerSkipsWhatItMissed)
{
    int calls = 0;
    auto timer = Timer::scheduledTimer(0.01, [&](Timer&) { ++calls; }, true);
    // Sleeping blocks this thread, and with it the loop, so firings at 0.01, 0.02 and onward to
    // 0.10 all fall due unserved.
    usleep(100 * 1000); // ten intervals pass unserved
    RunLoop::current().runOnce(0);
    EXPECT_EQ(calls, 1);
    // The next time has to be computed from now, with a millisecond of slack. Advancing by one
    // interval only would give about 0.02 after the start, some 0.08 in the past.
    EXPECT_GT(timer->fireTime(), RunLoop::now() - 0.001);
    timer->invalidate();
}

TEST(Timer, DueTimersFireInOrderOfTheirTimes)
{
    std::vector<int> order;
    // Declared ahead so that the callback of the first timer can capture it by reference; it is
    // assigned before the loop runs.
    Ref<Timer> third;
    // Scheduled before the earlier timer on purpose: firing in order of creation would give 2, 1.
    auto second = Timer::scheduledTimer(0.02, [&](Timer&) { order.push_back(2); }, false);
    auto first = Timer::scheduledTimer(0.01, [&](Timer&) {
        order.push_back(1);
        third->invalidate(); // due in the same pass, but cancelled first
    }, false);
    third = Timer::scheduledTimer(0.03, [&](Timer&) { order.push_back(3); }, false);
    // Passes all three times, 0.01, 0.02 and 0.03, so a single pass finds every timer due.
    usleep(50 * 1000);
    EXPECT_TRUE(RunLoop::current().runOnce(0));
    EXPECT_EQ(order, (std::vector<int> { 1, 2 }));
}

TEST(Timer, FireByHandAndTheRuntimeSelectors)
{
    int calls = 0;
    // Never put on a loop here and set to 60, so the counted call can only come from firing by
    // hand.
    auto oneShot = Timer::timerWithTimeInterval(60, [&](Timer&) { ++calls; }, false);
    oneShot->fire();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(oneShot->isValid());
    oneShot->fire(); // an invalid timer does nothing
    EXPECT_EQ(calls, 1);

    auto repeating = Timer::scheduledTimer(60, [&](Timer&) { ++calls; }, true);
    // Reaches the same firing through the runtime by name. A repeating timer stays valid
    // afterwards, unlike the one-shot above.
    repeating->perform("fire");
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(repeating->isValid());
    EXPECT_EQ(repeating->objectClass().name(), "NSTimer");
    EXPECT_DOUBLE_EQ(repeating->timeInterval(), 60);
    repeating->perform("invalidate");
    EXPECT_FALSE(repeating->isValid());
}

TEST(Timer, BelongsToOneLoop)
{
    auto timer = Timer::scheduledTimer(60, [](Timer&) {}, false);
    // The new thread has its own current loop, which must refuse a timer already on this one.
    // Joining at once keeps the captured reference valid.
    std::thread([&] {
        EXPECT_THROW(RunLoop::current().addTimer(timer), Exception);
    }).join();
    timer->invalidate();
}
