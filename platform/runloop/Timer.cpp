/*
 * Decides when a timer is due and carries out its action, either a message to a target or a call
 * to a block. The factories check their arguments and fill in the fields the constructor leaves
 * empty; the scheduled forms also hand the timer to the calling thread's run loop. Firing ends a
 * one-shot timer through invalidate(), which takes it off its loop and drops its references.
 * advanceFireTime() picks the next time due after a given moment.
 */
#include "platform/runloop/Timer.h"

#include "platform/core/Class.h"
#include "platform/core/Exception.h"
#include "platform/core/Number.h"
#include "platform/runloop/RunLoop.h"

#include <cmath>

namespace platform {

namespace {

// In seconds. It also keeps the divisor of fmod in advanceFireTime() above zero.
constexpr double MinimumRepeatInterval = 0.0001;

const Class& timerClass()
{
    static const Class& cls = Class::define<Timer>("NSTimer")
                                  .method<Timer>("isValid", [](Timer& t, Arguments) -> Ref<Object> { return Number::withBool(t.isValid()); })
                                  .method<Timer>("invalidate", [](Timer& t, Arguments) -> Ref<Object> { t.invalidate(); return {}; })
                                  .method<Timer>("fire", [](Timer& t, Arguments) -> Ref<Object> { t.fire(); return {}; })
                                  .method<Timer>("userInfo", [](Timer& t, Arguments) -> Ref<Object> { return t.userInfo(); })
                                  .method<Timer>("timeInterval", [](Timer& t, Arguments) -> Ref<Object> { return Number::withDouble(t.timeInterval()); });
    return cls;
}

} // namespace

Timer::Timer(double interval, bool repeats)
    : m_interval(interval)
    , m_repeats(repeats)
{
    timerClass();
    // NaN has to go first: std::max(NaN, x) returns NaN, which would pass through both clamps
    // below. m_interval keeps the value as given.
    double delay = std::isnan(interval) ? 0 : interval;
    if (repeats)
        delay = std::max(delay, MinimumRepeatInterval);
    m_fireTime = RunLoop::now() + std::max(delay, 0.0);
}

const Class& Timer::objectClass() const
{
    return timerClass();
}

Ref<Timer> Timer::timerWithTimeInterval(double interval, Ref<Object> target, std::string action, Ref<Object> userInfo, bool repeats)
{
    if (!target || action.empty())
        Exception::raise(NSInvalidArgumentException, "Timer: a target timer needs a target and an action");
    auto timer = Ref<Timer>::adopt(new Timer(interval, repeats));
    timer->m_target = std::move(target);
    timer->m_action = std::move(action);
    timer->m_userInfo = std::move(userInfo);
    return timer;
}

Ref<Timer> Timer::timerWithTimeInterval(double interval, Block block, bool repeats)
{
    if (!block)
        Exception::raise(NSInvalidArgumentException, "Timer: a block timer needs a block");
    auto timer = Ref<Timer>::adopt(new Timer(interval, repeats));
    timer->m_block = std::move(block);
    return timer;
}

Ref<Timer> Timer::scheduledTimer(double interval, Ref<Object> target, std::string action, Ref<Object> userInfo, bool repeats)
{
    auto timer = timerWithTimeInterval(interval, std::move(target), std::move(action), std::move(userInfo), repeats);
    RunLoop::current().addTimer(timer);
    return timer;
}

Ref<Timer> Timer::scheduledTimer(double interval, Block block, bool repeats)
{
    auto timer = timerWithTimeInterval(interval, std::move(block), repeats);
    RunLoop::current().addTimer(timer);
    return timer;
}

void Timer::invalidate()
{
    if (!m_valid)
        return;
    // Cleared before the timer leaves its loop, so a nested call returns at the check above.
    m_valid = false;
    Ref<Timer> self(this); // the loop may hold the last reference
    if (m_loop)
        m_loop->removeTimer(*this);
    m_modes.clear();
    // A firing action holds its own references to what it uses.
    m_target = {};
    m_userInfo = {};
    m_block = nullptr;
}

void Timer::fire()
{
    if (!m_valid)
        return;
    Ref<Timer> self(this);
    // A destructor ends the one-shot timer even when the action throws. It runs before self is
    // released, so the timer still exists then.
    struct OneShot {
        Timer& timer;
        ~OneShot()
        {
            if (!timer.m_repeats)
                timer.invalidate();
        }
    } oneShot { *this };
    if (m_target) {
        Ref<Object> target = m_target;
        std::string action = m_action;
        Ref<Object> argument(this);
        target->perform(action, { argument });
    } else if (m_block) {
        // The copy keeps the closure alive while it runs, since invalidate() from inside the block
        // empties m_block.
        Block block = m_block;
        block(*this);
    }
}

void Timer::advanceFireTime(double now)
{
    double interval = std::max(std::isnan(m_interval) ? 0 : m_interval, MinimumRepeatInterval);
    double next = m_fireTime + interval;
    // Missed times are skipped but the rhythm is kept: due at 10 with interval 1 and now 13.25,
    // fmod gives 0.25 and next is 13.25 + 1 - 0.25 = 14.
    if (next <= now)
        next = now + interval - std::fmod(now - m_fireTime, interval);
    // Rounding can leave the result at or before now; a full interval from now is used then.
    if (next <= now)
        next = now + interval;
    m_fireTime = next;
}

} // namespace platform
