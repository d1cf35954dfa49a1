/*
 * Waits in one poll for ready descriptors, the next timer or a wake-up, then runs the callbacks
 * that are due. runOnce builds the poll set from the sources of one mode and passes the outcome to
 * dispatchSources and then fireDueTimers; runUntil repeats this until a predicate holds or time
 * runs out. Callbacks may add or remove sources and timers or serve the loop again, so both
 * dispatchers look their entries up afresh after a callback, and m_pollCount reveals a nested
 * wait.
 */
#include "platform/runloop/RunLoop.h"

#include "platform/core/Exception.h"
#include "platform/runloop/System.h"
#include "platform/runloop/Timer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

namespace {

// Stands for "no timer" and "no deadline": std::min with it yields the other time, and runOnce
// turns it into an unlimited wait.
constexpr double Forever = std::numeric_limits<double>::infinity();

} // namespace

RunLoop& RunLoop::current()
{
    // Plain new, because the constructor is private and std::make_unique could not call it. The
    // loop is destroyed when its thread ends.
    thread_local std::unique_ptr<RunLoop> loop(new RunLoop);
    return *loop;
}

RunLoop::RunLoop()
{
    auto fd = os::eventfd();
    if (!fd)
        Exception::raise(NSInternalInconsistencyException, "run loop: eventfd: " + fd.errorText());
    m_wakeFd = fd.value();
}

RunLoop::~RunLoop()
{
    // Timers of a gone loop can never fire again.
    std::vector<Ref<Timer>> timers;
    // The references are collected before the heaps are cleared, which keeps the timers alive
    // until they have been invalidated below.
    for (auto& [name, mode] : m_modes)
        for (auto& entry : mode.timers)
            timers.push_back(entry.timer);
    m_modes.clear();
    for (auto& timer : timers) {
        timer->m_loop = nullptr;
        timer->invalidate();
    }
    m_sources.clear();
    // The loop itself closes only its eventfd; a source's descriptor stays with whoever registered
    // it.
    os::close(m_wakeFd);
}

// std::*_heap keep the largest first; ours keeps the earliest.
bool RunLoop::later(const TimerEntry& a, const TimerEntry& b)
{
    if (a.fireTime != b.fireTime)
        return a.fireTime > b.fireTime;
    // Equal times fire in the order they were pushed: of two entries for time 3 with sequences 4
    // and 7, the one with 7 is later, so 4 comes to the front.
    return a.sequence > b.sequence;
}

double RunLoop::now()
{
    return os::monotonicNow();
}

RunLoop::SourceId RunLoop::addFileDescriptor(int fd, short events, std::function<void(short)> callback, std::string_view mode)
{
    if (fd < 0 || !callback)
        Exception::raise(NSInvalidArgumentException, "addFileDescriptor: needs a descriptor and a callback");
    // Ids start at 1, which leaves 0 free for the wake descriptor's place in runOnce.
    SourceId id = m_nextSourceId++;
    m_sources.emplace(id, Source { fd, events, std::make_shared<std::function<void(short)>>(std::move(callback)), std::string(mode) });
    return id;
}

void RunLoop::removeFileDescriptor(SourceId id)
{
    // The callback object lives on in a running dispatch, which holds its own reference.
    m_sources.erase(id);
}

RunLoop::Mode& RunLoop::mode(std::string_view name)
{
    // A mode comes into being on first use. References to it survive later insertions, as std::map
    // does not move its elements.
    auto it = m_modes.find(name);
    if (it == m_modes.end())
        it = m_modes.emplace(std::string(name), Mode {}).first;
    return it->second;
}

void RunLoop::addTimer(const Ref<Timer>& timer, std::string_view modeName)
{
    if (!timer || !timer->isValid())
        return;
    if (timer->m_loop && timer->m_loop != this)
        Exception::raise(NSInvalidArgumentException, "addTimer: the timer is scheduled on another thread's run loop");
    // The timer's own list of modes records where it is scheduled; adding it twice to one mode
    // does nothing, so it has at most one entry per heap.
    auto& modes = timer->m_modes;
    if (std::find(modes.begin(), modes.end(), modeName) != modes.end())
        return;
    timer->m_loop = this;
    modes.emplace_back(modeName);
    pushTimer(mode(modeName), timer);
}

void RunLoop::pushTimer(Mode& mode, const Ref<Timer>& timer)
{
    // The fire time is copied into the entry, so a timer whose time changes must be taken out and
    // pushed again to move in the heap.
    mode.timers.push_back(TimerEntry { timer->m_fireTime, m_nextSequence++, timer });
    std::push_heap(mode.timers.begin(), mode.timers.end(), later);
}

void RunLoop::removeTimer(const Timer& timer)
{
    for (auto& [name, mode] : m_modes) {
        // Erasing from the middle breaks the heap order, hence the rebuild. The timer's own list
        // of modes is left alone; fireDueTimers reads it afterwards to put a repeating timer back.
        size_t erased = std::erase_if(mode.timers, [&](const TimerEntry& e) { return e.timer.get() == &timer; });
        if (erased)
            std::make_heap(mode.timers.begin(), mode.timers.end(), later);
    }
}

double RunLoop::nextFireTime(std::string_view modeName)
{
    auto it = m_modes.find(modeName);
    if (it == m_modes.end() || it->second.timers.empty())
        return Forever;
    return it->second.timers.front().fireTime;
}

bool RunLoop::runOnce(double timeoutSeconds, std::string_view modeName)
{
    double start = now();
    // NaN and negative timeouts mean one look without waiting; infinity stays infinite.
    double deadline = std::isnan(timeoutSeconds) ? start : start + std::max(timeoutSeconds, 0.0);

    std::vector<pollfd> fds;
    std::vector<SourceId> ids;
    for (;;) {
        fds.clear();
        ids.clear();
        // The wake descriptor takes index 0 in both vectors, so fds[i] and ids[i] belong together
        // and dispatching starts at 1.
        fds.push_back(pollfd { m_wakeFd, POLLIN, 0 });
        ids.push_back(0);
        for (auto& [id, source] : m_sources) {
            // A source whose callback is running may still be readable; polling it in a nested
            // serve would end each wait at once.
            if (source.mode != modeName || source.dispatching)
                continue;
            fds.push_back(pollfd { source.fd, source.events, 0 });
            ids.push_back(id);
        }

        // At time 10 with a timeout of 5 and a timer due at 12, the wait is min(15, 12) - 10 = 2
        // seconds. A timer already overdue gives 0, a mere look.
        double until = std::min(deadline, nextFireTime(modeName));
        double wait = until == Forever ? -1 : std::max(until - now(), 0.0);
        auto r = os::poll(fds, wait);
        ++m_pollCount;
        if (!r && r.error() != EINTR)
            Exception::raise(NSInternalInconsistencyException, "run loop: poll: " + r.errorText());

        bool handled = false;
        bool woken = false;
        if (r && r.value() > 0) {
            if (fds[0].revents) {
                os::drainEventfd(m_wakeFd);
                woken = true;
            }
            handled = dispatchSources(fds, ids);
        }
        // The clock is read again because source callbacks may have taken time. Timers get their
        // turn even when a source was handled.
        handled |= fireDueTimers(modeName, now());
        // A wake-up without any callback returns false, which lets runUntil ask done() again.
        if (handled || woken || now() >= deadline)
            return handled;
        // EINTR, or a timer that was invalidated while we waited: wait for the rest.
    }
}

bool RunLoop::dispatchSources(std::vector<pollfd>& fds, const std::vector<SourceId>& ids)
{
    bool handled = false;
    uint64_t pollCount = m_pollCount;
    for (size_t i = 1; i < fds.size(); ++i) {
        short revents = fds[i].revents;
        if (!revents)
            continue;
        // Looked up by id, since an earlier callback may have removed the source and its
        // descriptor number may be in use again.
        auto it = m_sources.find(ids[i]);
        if (it == m_sources.end() || it->second.dispatching)
            continue; // removed, or entered by a nested serve meanwhile
        Source& source = it->second;
        if (m_pollCount != pollCount) {
            // A callback served the loop again: what we saw may be gone.
            pollfd again { source.fd, source.events, 0 };
            auto r = os::poll(std::span(&again, 1), 0);
            if (!r || r.value() == 0)
                continue;
            revents = again.revents;
        }
        auto callback = source.callback;
        source.dispatching = true;
        SourceId id = ids[i];
        // Runs when the callback returns or throws, so the source does not stay marked as
        // dispatching. It searches by id again because the callback may have removed the source. A
        // closed descriptor is dropped, as poll would report it at once each time.
        struct Done {
            RunLoop& loop;
            SourceId id;
            short revents;
            ~Done()
            {
                auto it = loop.m_sources.find(id);
                if (it == loop.m_sources.end())
                    return;
                if (revents & POLLNVAL)
                    loop.m_sources.erase(it);
                else
                    it->second.dispatching = false;
            }
        } done { *this, id, revents };
        handled = true;
        (*callback)(revents);
    }
    return handled;
}

bool RunLoop::fireDueTimers(std::string_view modeName, double now)
{
    bool fired = false;
    for (;;) {
        // Read anew in each round, since the last callback may have added or removed timers. The
        // time limit stays fixed, so a timer put back beyond it waits for a later pass.
        auto it = m_modes.find(modeName);
        if (it == m_modes.end())
            return fired;
        auto& heap = it->second.timers;
        if (heap.empty() || heap.front().fireTime > now)
            return fired;
        // Moves the earliest entry to the back, where it can be taken off; the local reference
        // then keeps the timer alive while it fires.
        std::pop_heap(heap.begin(), heap.end(), later);
        Ref<Timer> timer = std::move(heap.back().timer);
        heap.pop_back();
        if (!timer->isValid())
            continue;
        // Take it out of its other modes; a repeating timer goes back in at
        // its next time before it fires, so its callback may invalidate it.
        removeTimer(*timer);
        if (timer->m_repeats) {
            timer->advanceFireTime(os::monotonicNow());
            for (auto& name : timer->m_modes)
                pushTimer(mode(name), timer);
        } else {
            // With the list empty the timer counts as scheduled nowhere, so addTimer does not
            // mistake it for one already in the mode.
            timer->m_modes.clear();
        }
        fired = true;
        timer->fire();
    }
}

bool RunLoop::runUntil(const std::function<bool()>& done, double maxSeconds, std::string_view modeName)
{
    // NaN would make every comparison with the deadline false: no time at all.
    double deadline = now() + (std::isnan(maxSeconds) ? 0.0 : std::max(maxSeconds, 0.0));
    for (;;) {
        if (done())
            return true;
        double left = deadline - now();
        // With maxSeconds 0 nothing is served and the answer is just what done() says.
        if (left <= 0)
            return done();
        runOnce(left, modeName);
    }
}

void RunLoop::wakeUp()
{
    os::signalEventfd(m_wakeFd);
}

} // namespace platform
