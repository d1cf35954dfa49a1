#pragma once
// Task: a child process. Set it up, launch it, and learn how it ended.
//
// The child is started as posix_spawn would (Spawn.h, which can also make
// it end with its parent: setEndsWithParent), never through a shell, with the
// launch path as argv[0] followed by the arguments. It inherits the
// environment unless one is set (then it gets that and nothing else), the
// working directory unless one is set, and the standard streams unless
// descriptors are given. It starts with every signal at its default
// disposition and none blocked, and with no descriptor of ours beyond 0-2.
//
// The exit is seen through a pidfd registered on the launching thread's run
// loop: no SIGCHLD handler is installed and no polling is done. The child
// is reaped with waitid on that pidfd. A Task belongs to the thread that
// launched it. A Task released while its child runs leaves the child running;
// the loop still reaps it when it ends.

#include "platform/core/Object.h"
#include "platform/runloop/RunLoop.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Array;
class Dictionary;
class String;

enum class TerminationReason {
    Exit = 1,
    UncaughtSignal = 2,
};

class Task : public Object {
public:
    Task();
    ~Task() override;
    static Ref<Task> create() { return make<Task>(); }
    // A new task with that path and arguments, already launched.
    static Ref<Task> launchedTask(const String& launchPath, const Array& arguments);

    // Setters raise NSInvalidArgumentException once the task is launched, and
    // for text that holds a NUL character or a non-string element.
    void setLaunchPath(const String& path);
    void setArguments(const Array& arguments);
    // Replaces the child's environment whole; values are strings (others are
    // passed as their description).
    void setEnvironment(const Dictionary& environment);
    void setCurrentDirectoryPath(const String& path);
    // The child's standard streams: an open descriptor of ours, -1 to inherit
    // (the default). The descriptor must stay open until launch.
    void setStandardInput(int fd);
    void setStandardOutput(int fd);
    void setStandardError(int fd);
    // The child is killed when the thread that launches it ends without
    // having ended it (the host crashed or was killed): a service must not
    // run on past the time limit only its host enforces. Off by default: a
    // program started to keep running (an application) outlives us.
    void setEndsWithParent(bool ends);

    const std::string& launchPath() const { return m_launchPath; }
    const std::vector<std::string>& arguments() const { return m_arguments; }

    // Starts the child. A child that cannot be started raises
    // NSTaskLaunchException with the path and the system's reason; a second
    // launch raises NSInvalidArgumentException.
    void launch();

    bool isLaunched() const { return m_child != nullptr; }
    // False before launch and once the child has ended (this reaps it).
    bool isRunning() const;
    // SIGTERM and SIGKILL; nothing once the child has ended.
    // NSInvalidArgumentException before launch.
    void terminate();
    void kill();
    void sendSignal(int signal);
    // 0 before launch.
    int processIdentifier() const;

    // Sends `signal` to every child started to end with its parent that has
    // not been reaped yet (the first 64 at a time); programs started to keep
    // running are left alone. Safe in a signal handler: a program that is
    // asked to stop can ask its children first.
    static void signalRunningTasks(int signal) noexcept;

    // How the child ended: its exit status (0-255) when it exited, or
    // 128 + the signal number when a signal ended it (143 for SIGTERM, 137
    // for SIGKILL), as a shell reports it. NSInvalidArgumentException while it
    // runs or before launch.
    int terminationStatus() const;
    TerminationReason terminationReason() const;

    // Serves RunLoop::current() in the default mode until the child ends,
    // so timers fire and connections are answered meanwhile.
    void waitUntilExit();
    // The same for at most maxSeconds; true when the child has ended.
    bool waitUntilExit(double maxSeconds);

    // "NSTask": launch, isRunning, terminate, waitUntilExit,
    // terminationStatus, processIdentifier.
    const Class& objectClass() const override;

    struct Child;

private:
    void checkNotLaunched(const char* what) const;
    const Child& endedChild(const char* what) const;

    std::string m_launchPath;
    std::vector<std::string> m_arguments;
    std::optional<std::vector<std::string>> m_environment;
    std::optional<std::string> m_currentDirectory;
    int m_streams[3] = { -1, -1, -1 };
    bool m_endsWithParent = false;
    std::shared_ptr<Child> m_child;
};

} // namespace platform
