#pragma once
// Ends a run cleanly when ferrule is asked to stop (SIGINT, SIGTERM,
// SIGHUP): the service's process is asked to end at once and killed if it
// is still there after a grace period, no more panels are shown, and ferrule
// removes what it made for the run before it ends by the same signal.
// Writing to a reader that went away gives an error, not SIGPIPE.

#include <csignal>
#include <cstdint>

namespace app {

class Interruption {
public:
    // Installs the handlers. Once a stop is asked for, the panel being shown
    // ends as cancelled and later ones are not shown.
    Interruption();
    ~Interruption();
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

    // The signal that asked to stop, or 0.
    int signal() const;
    // Restores the signal's usual action and raises it, so that whoever
    // started ferrule sees it end by that signal.
    [[noreturn]] void endProcess();

private:
    struct sigaction m_previous[3];
    int m_pipe[2] = { -1, -1 };
    uint64_t m_source = 0;
};

} // namespace app
