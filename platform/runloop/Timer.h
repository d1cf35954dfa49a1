#pragma once
// Timer: fires once or repeatedly on a run loop, on the monotonic clock.
// It either sends an action to a target through the runtime,
// target->perform(action, {timer}), with the target's class registering the
// selector (e.g. "rbCheckTaskStatus:"), or calls a block. A scheduled timer
// is retained by its loop until it is invalidated; an invalidated timer
// lets go of its target, user information and block at once. A one-shot
// timer is invalidated when it has fired. A repeating timer that falls
// behind skips the times it missed instead of firing in a burst.

#include "platform/core/Object.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class RunLoop;

class Timer : public Object {
public:
    using Block = std::function<void(Timer&)>;

    // Not yet scheduled: hand it to RunLoop::addTimer. The first firing is
    // `interval` seconds from now. A repeating timer's interval is at least
    // 0.1 ms; a negative one-shot interval fires at the next serve.
    static Ref<Timer> timerWithTimeInterval(double interval, Ref<Object> target, std::string action, Ref<Object> userInfo, bool repeats);
    static Ref<Timer> timerWithTimeInterval(double interval, Block block, bool repeats);
    // Created and scheduled on RunLoop::current() in the default mode.
    static Ref<Timer> scheduledTimer(double interval, Ref<Object> target, std::string action, Ref<Object> userInfo, bool repeats);
    static Ref<Timer> scheduledTimer(double interval, Block block, bool repeats);

    // Stops the timer for good; safe from inside its own action.
    void invalidate();
    bool isValid() const { return m_valid; }
    // Fires now, whatever the schedule; a one-shot timer is invalidated after.
    void fire();

    // The interval given at creation (also for a one-shot timer).
    double timeInterval() const { return m_interval; }
    bool repeats() const { return m_repeats; }
    // The next firing, in RunLoop::now() seconds.
    double fireTime() const { return m_fireTime; }
    const Ref<Object>& userInfo() const { return m_userInfo; }
    const Ref<Object>& target() const { return m_target; }
    const std::string& action() const { return m_action; }

    // "NSTimer": isValid, invalidate, fire, userInfo, timeInterval.
    const Class& objectClass() const override;

private:
    friend class RunLoop;
    Timer(double interval, bool repeats);
    void advanceFireTime(double now);

    double m_interval;
    bool m_repeats;
    bool m_valid = true;
    double m_fireTime;
    Ref<Object> m_target;
    std::string m_action;
    Ref<Object> m_userInfo;
    Block m_block;
    RunLoop* m_loop = nullptr;
    std::vector<std::string> m_modes; // the modes of m_loop it is scheduled in
};

} // namespace platform
