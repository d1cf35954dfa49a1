#include "app/Interruption.h"

#include "platform/appkit/PanelProvider.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/Task.h"
#include "platform/runloop/Timer.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace app {

namespace {

constexpr int StopSignals[] = { SIGINT, SIGTERM, SIGHUP };
// As long as a service over its time limit gets.
constexpr double GracePeriod = 3.0;

volatile sig_atomic_t s_stopSignal = 0;
int s_wakeFd = -1;

void onStop(int signal)
{
    int saved = errno;
    if (!s_stopSignal)
        s_stopSignal = signal;
    platform::PanelProvider::cancelAll();
    platform::Task::signalRunningTasks(SIGTERM);
    if (s_wakeFd >= 0 && ::write(s_wakeFd, "!", 1) < 0) { }
    errno = saved;
}

} // namespace

Interruption::Interruption()
{
    if (pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        s_wakeFd = m_pipe[1];
        // In the run loop: ask again (a child started after the signal),
        // and kill what is left after the grace period.
        m_source = platform::RunLoop::current().addFileDescriptor(m_pipe[0], POLLIN, [this](short) {
            char drained[64];
            while (::read(m_pipe[0], drained, sizeof drained) > 0) { }
            platform::Task::signalRunningTasks(SIGTERM);
            platform::Timer::scheduledTimer(GracePeriod, [](platform::Timer&) { platform::Task::signalRunningTasks(SIGKILL); }, false);
        });
    }
    struct sigaction action {};
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    // Not restarted: a panel's wait for a person must end with the signal.
    action.sa_flags = 0;
    // A signal ignored from the start (nohup, a background job) stays so.
    for (size_t i = 0; i < std::size(StopSignals); ++i) {
        sigaction(StopSignals[i], nullptr, &m_previous[i]);
        if (m_previous[i].sa_handler != SIG_IGN)
            sigaction(StopSignals[i], &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
}

Interruption::~Interruption()
{
    for (size_t i = 0; i < std::size(StopSignals); ++i)
        sigaction(StopSignals[i], &m_previous[i], nullptr);
    s_wakeFd = -1;
    if (m_source)
        platform::RunLoop::current().removeFileDescriptor(m_source);
    for (int fd : m_pipe)
        if (fd >= 0)
            ::close(fd);
}

int Interruption::signal() const
{
    return s_stopSignal;
}

void Interruption::endProcess()
{
    int stop = s_stopSignal ? int(s_stopSignal) : SIGTERM;
    std::signal(stop, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, stop);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(stop);
    _exit(128 + stop);
}

} // namespace app
