#pragma once
// RunLoop: one per thread, the place where a thread waits.
//
// Design. A loop holds file-descriptor sources and timers, each registered
// in a mode (a name; the default mode is the one everything uses). Serving
// a mode is one ppoll() over the mode's descriptors plus the loop's eventfd,
// with the earliest timer of the mode as the timeout; ready descriptors are
// dispatched, then due timers fire in order of fire time. Timers sit in a
// min-heap per mode on the monotonic clock. EINTR restarts the wait with
// the remaining time. Child processes are watched through their pidfds as
// ordinary sources, so the loop installs no signal handler and shares none
// with its host. Every descriptor the loop owns is close-on-exec.
//
// Serving may nest: a callback may run the loop again (a host waiting for a
// child from inside a timer). A source is not re-entered while its callback
// runs, a timer is out of the heap while it fires, and readiness seen before
// a nested serve is checked again before it is dispatched, so no callback
// is handed a descriptor that a nested callback has already drained.
//
// A loop and its sources and timers belong to its thread; only wakeUp() may
// be called from another thread.

#include "platform/core/Ref.h"

#include <cstdint>
#include <functional>
#include <map>
#include <poll.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Timer;

inline constexpr std::string_view DefaultRunLoopMode = "NSDefaultRunLoopMode";

class RunLoop {
public:
    // The calling thread's loop, created on first use.
    static RunLoop& current();
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    using SourceId = uint64_t;

    // A readiness source: the callback gets poll's revents for fd. Removal is
    // safe from inside any callback. A source whose fd turns out closed
    // (POLLNVAL) is removed after its callback has seen that.
    SourceId addFileDescriptor(int fd, short events, std::function<void(short revents)> callback,
        std::string_view mode = DefaultRunLoopMode);
    // Unknown or already removed ids are ignored.
    void removeFileDescriptor(SourceId id);

    // Schedules a valid timer in a mode (the loop retains it until it is
    // invalidated). A timer belongs to one loop; adding it to another raises
    // NSInvalidArgumentException.
    void addTimer(const Ref<Timer>& timer, std::string_view mode = DefaultRunLoopMode);

    // Serves the mode's sources and timers once, waiting at most `timeout`
    // seconds (infinity: without limit) for the first of them, a wakeUp()
    // or the end of the time. True when a callback ran.
    bool runOnce(double timeoutSeconds, std::string_view mode = DefaultRunLoopMode);
    // Serves the mode until done() is true or maxSeconds have passed
    // (infinity: without limit); done() is asked before each serve.
    // Returns done().
    bool runUntil(const std::function<bool()>& done, double maxSeconds, std::string_view mode = DefaultRunLoopMode);

    // Makes a waiting runOnce return. Thread-safe.
    void wakeUp();

    // Monotonic clock in seconds, the clock of timers.
    static double now();

private:
    friend class Timer;
    RunLoop();

    struct Source {
        int fd;
        short events;
        std::shared_ptr<std::function<void(short)>> callback;
        std::string mode;
        bool dispatching = false;
    };
    struct TimerEntry {
        double fireTime;
        uint64_t sequence;
        Ref<Timer> timer;
    };
    struct Mode {
        std::vector<TimerEntry> timers; // a min-heap by (fireTime, sequence)
    };

    static bool later(const TimerEntry& a, const TimerEntry& b);
    Mode& mode(std::string_view name);
    void pushTimer(Mode& mode, const Ref<Timer>& timer);
    // Takes the timer out of every mode's heap (Timer::invalidate).
    void removeTimer(const Timer& timer);
    double nextFireTime(std::string_view mode);
    bool dispatchSources(std::vector<pollfd>& fds, const std::vector<SourceId>& ids);
    bool fireDueTimers(std::string_view mode, double now);

    int m_wakeFd = -1;
    std::map<SourceId, Source> m_sources;
    std::map<std::string, Mode, std::less<>> m_modes;
    SourceId m_nextSourceId = 1;
    uint64_t m_nextSequence = 1;
    uint64_t m_pollCount = 0; // how many waits have returned; tells a dispatch that a nested serve ran
};

} // namespace platform
