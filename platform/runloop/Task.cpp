/*
 * Starts a child process and follows it to its end. launch() turns the stored settings into a
 * SpawnRequest, opens a pidfd on the new child and registers it with the calling thread's run
 * loop. The child's state sits in a Child shared by the Task and the loop's callback, and its
 * reap() is the one place where the end is noticed, whether the loop, a query, a signal or a wait
 * asks. Settings can change until a launch succeeds; the status can be read only after the child
 * has ended.
 */
#include "platform/runloop/Task.h"

#include "platform/core/Array.h"
#include "platform/core/Class.h"
#include "platform/core/Dictionary.h"
#include "platform/core/Exception.h"
#include "platform/core/Number.h"
#include "platform/core/String.h"
#include "platform/runloop/Spawn.h"
#include "platform/runloop/System.h"

#include <atomic>
#include <sys/syscall.h>
#include <unistd.h>

// The host's own environment, handed to the child when none was set.
extern char** environ;

namespace platform {

namespace {

// The pidfds of the children not yet reaped, each stored plus one so that
// 0 marks a free slot; read by signalRunningTasks, maybe in a handler.
constexpr size_t WatchedChildren = 64;
// Atomics instead of a locked list, because a signal handler must not wait for a lock. Static
// storage starts at zero, so the slots begin free.
std::atomic<int> s_running[WatchedChildren];

// Claims the first free slot: pidfd 9 is stored as 10. When all slots are taken the child is not
// recorded, and signalRunningTasks does not reach it.
void watch(int pidfd)
{
    for (auto& slot : s_running) {
        // Set again for each slot, because a failed exchange overwrites it with the value it
        // found.
        int free = 0;
        if (slot.compare_exchange_strong(free, pidfd + 1))
            return;
    }
}

// Finding no slot is normal: release() calls this for each child, while launch() records only
// those that are to end with their parent.
void unwatch(int pidfd)
{
    for (auto& slot : s_running) {
        int mine = pidfd + 1;
        if (slot.compare_exchange_strong(mine, 0))
            return;
    }
}

} // namespace

// What the run loop needs to reap the child; it outlives the Task when the
// Task is released before its child ends.
struct Task::Child {
    pid_t pid = 0;
    // -1 before the launch and again after release(), which makes a second release() do nothing.
    int pidfd = -1;
    bool ended = false;
    int status = 0;
    TerminationReason reason = TerminationReason::Exit;
    RunLoop* loop = nullptr;
    // 0 means not registered with the loop.
    RunLoop::SourceId source = 0;

    // Closes the pidfd of a Child dropped before its end was seen; the process itself is not
    // touched.
    ~Child() { release(); }

    void release()
    {
        if (pidfd < 0)
            return;
        // Leaves the table before the descriptor is closed; otherwise the number could be reused
        // while signalRunningTasks still reads it as a child.
        unwatch(pidfd);
        os::close(pidfd);
        pidfd = -1;
    }

    // Reaps the child if it has ended; true once it has.
    bool reap()
    {
        // A child can be reaped once only, and its pid may belong to another process afterwards,
        // so the stored result answers from then on.
        if (ended)
            return true;
        auto r = os::reapExited(pidfd, pid);
        if (!r) {
            if (r.error() != ECHILD)
                return false;
            // FIXME: someone else reaped our child (SIGCHLD set to SIG_IGN, or
            // a waitpid(-1) elsewhere in the process); its status is lost.
            status = 255;
            reason = TerminationReason::Exit;
        } else if (!r.value()) {
            // Still running; nothing is changed, and the next call asks again.
            return false;
        } else {
            const siginfo_t& info = *r.value();
            if (info.si_code == CLD_EXITED) {
                status = info.si_status;
                reason = TerminationReason::Exit;
            } else {
                // The shell's convention for a child ended by a signal: SIGTERM (15) gives 143,
                // SIGKILL (9) gives 137.
                status = 128 + info.si_status;
                reason = TerminationReason::UncaughtSignal;
            }
        }
        ended = true;
        // Unregistered before the pidfd is closed, so the loop does not poll a closed or reused
        // number. This also drops the loop's reference to this Child; the caller still holds one
        // through m_child, a local copy or the running callback.
        if (loop && source)
            loop->removeFileDescriptor(source);
        source = 0;
        release();
        return true;
    }
};

namespace {

const Class& taskClass()
{
    // Defined once, when the first Task is constructed. Methods without a result return an empty
    // reference.
    static const Class& cls = Class::define<Task>("NSTask")
                                  .method<Task>("launch", [](Task& t, Arguments) -> Ref<Object> { t.launch(); return {}; })
                                  .method<Task>("isRunning", [](Task& t, Arguments) -> Ref<Object> { return Number::withBool(t.isRunning()); })
                                  .method<Task>("terminate", [](Task& t, Arguments) -> Ref<Object> { t.terminate(); return {}; })
                                  .method<Task>("waitUntilExit", [](Task& t, Arguments) -> Ref<Object> { t.waitUntilExit(); return {}; })
                                  .method<Task>("terminationStatus", [](Task& t, Arguments) -> Ref<Object> { return Number::withInt(t.terminationStatus()); })
                                  .method<Task>("processIdentifier", [](Task& t, Arguments) -> Ref<Object> { return Number::withInt(t.processIdentifier()); });
    return cls;
}

std::string textOf(const Object* value, const char* what)
{
    // Checked first, since a null value would otherwise reach the descriptionUTF8() call below.
    if (!value)
        Exception::raise(NSInvalidArgumentException, std::string(what) + ": none is not text");
    const auto* string = dynamic_cast<const String*>(value);
    std::string text = string ? string->utf8() : value->descriptionUTF8();
    // exec takes C strings, so text with a NUL inside would arrive cut short.
    if (text.find('\0') != std::string::npos)
        Exception::raise(NSInvalidArgumentException, std::string(what) + ": text holds a NUL character");
    return text;
}

// The pointers lead into the given strings, so the vector must outlive their use and stay
// unchanged meanwhile. The closing null is the end mark that exec expects.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (auto& text : texts)
        out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// One-time check that pidfds exist, before any child is started that we
// could not watch.
int pidfdSupport()
{
    // Tries pidfd_open on the process itself and keeps the outcome, 0 or an errno, for the life of
    // the process.
    static int error = [] {
        auto fd = os::pidfdOpen(::getpid());
        if (!fd)
            return fd.error();
        os::close(fd.value());
        return 0;
    }();
    return error;
}

} // namespace

Task::Task()
{
    taskClass();
}

// Neither ends the child nor waits for it.
Task::~Task() = default;

const Class& Task::objectClass() const
{
    return taskClass();
}

Ref<Task> Task::launchedTask(const String& launchPath, const Array& arguments)
{
    auto task = create();
    task->setLaunchPath(launchPath);
    task->setArguments(arguments);
    task->launch();
    return task;
}

void Task::checkNotLaunched(const char* what) const
{
    // m_child is set as the last step of launch(), so after a failed launch the settings can still
    // be changed and the launch repeated.
    if (m_child)
        Exception::raise(NSInvalidArgumentException, std::string(what) + ": task already launched");
}

void Task::setLaunchPath(const String& path)
{
    checkNotLaunched("setLaunchPath");
    m_launchPath = textOf(&path, "setLaunchPath");
}

void Task::setArguments(const Array& arguments)
{
    checkNotLaunched("setArguments");
    std::vector<std::string> texts;
    for (const auto& item : arguments) {
        // Stricter than textOf, which would accept other objects by their description.
        if (!dynamic_cast<const String*>(item.get()))
            Exception::raise(NSInvalidArgumentException, "setArguments: an argument is not a string");
        texts.push_back(textOf(item.get(), "setArguments"));
    }
    // Stored only once all items have passed, so a rejected argument leaves the earlier list in
    // place.
    m_arguments = std::move(texts);
}

// Replaces the whole environment and merges nothing: an empty dictionary starts the child with no
// variables, while not calling this passes on the host's.
void Task::setEnvironment(const Dictionary& environment)
{
    checkNotLaunched("setEnvironment");
    std::vector<std::string> entries;
    for (const auto& [key, value] : environment) {
        std::string name = textOf(key.get(), "setEnvironment");
        // A name holding '=' would shift the border: name "A=B" with value "C" gives "A=B=C",
        // which reads as A with the value "B=C".
        if (name.empty() || name.find('=') != std::string::npos)
            Exception::raise(NSInvalidArgumentException, "setEnvironment: bad variable name \"" + name + "\"");
        entries.push_back(name + "=" + textOf(value.get(), "setEnvironment"));
    }
    m_environment = std::move(entries);
}

void Task::setCurrentDirectoryPath(const String& path)
{
    checkNotLaunched("setCurrentDirectoryPath");
    m_currentDirectory = textOf(&path, "setCurrentDirectoryPath");
}

// A negative number means the host's stream is inherited. The descriptor stays the caller's:
// launch() works on a copy, so it must be open until then and is not closed here.
void Task::setStandardInput(int fd)
{
    checkNotLaunched("setStandardInput");
    m_streams[0] = fd;
}

void Task::setStandardOutput(int fd)
{
    checkNotLaunched("setStandardOutput");
    m_streams[1] = fd;
}

void Task::setStandardError(int fd)
{
    checkNotLaunched("setStandardError");
    m_streams[2] = fd;
}

void Task::setEndsWithParent(bool ends)
{
    checkNotLaunched("setEndsWithParent");
    m_endsWithParent = ends;
}

void Task::launch()
{
    checkNotLaunched("launch");
    if (m_launchPath.empty())
        Exception::raise(NSInvalidArgumentException, "launch: no launch path set");
    auto fail = [&](const std::string& why) {
        Exception::raise(NSTaskLaunchException, "cannot launch " + m_launchPath + ": " + why);
    };
    if (int error = pidfdSupport())
        fail(error == ENOSYS ? std::string("this kernel has no pidfd_open (Linux 5.3 or later is needed)")
                             : "pidfd_open: " + os::errorText(error));
    // Checked before the spawn so that the error can name the directory; a failure in the child
    // comes back as a bare errno.
    if (m_currentDirectory) {
        if (auto r = os::checkDirectory(*m_currentDirectory); !r)
            fail("working directory " + *m_currentDirectory + ": " + r.errorText());
    }

    std::vector<std::string> argvTexts;
    // By convention the first argument is the program itself, so the caller's arguments start at
    // index 1.
    argvTexts.push_back(m_launchPath);
    argvTexts.insert(argvTexts.end(), m_arguments.begin(), m_arguments.end());
    auto argv = pointers(argvTexts);
    std::vector<std::string> envTexts = m_environment.value_or(std::vector<std::string> {});
    auto envp = pointers(envTexts);

    // The given streams are first copied above 2, so that one stream given as
    // another's number (stdout as fd 0) is not overwritten by an earlier dup2.
    std::vector<int> copies;
    // Closes the copies however launch() is left. The child has its own descriptor table, so
    // closing them after the spawn does not affect it.
    struct CloseCopies {
        std::vector<int>& copies;
        ~CloseCopies()
        {
            for (int fd : copies)
                os::close(fd);
        }
    } closeCopies { copies };
    os::SpawnRequest request;
    for (int stream = 0; stream < 3; ++stream) {
        if (m_streams[stream] < 0)
            continue;
        auto copy = os::dupCloexec(m_streams[stream], 3);
        if (!copy)
            fail("standard stream " + std::to_string(stream) + ": " + copy.errorText());
        copies.push_back(copy.value());
        request.streams[stream] = copy.value();
    }
    request.path = m_launchPath.c_str();
    request.argv = argv.data();
    // Without a set environment envp holds just its end mark and is not used.
    request.envp = m_environment ? envp.data() : environ;
    request.directory = m_currentDirectory ? m_currentDirectory->c_str() : nullptr;
    request.endsWithParent = m_endsWithParent;
    // A failed exec is reported here as well, so a valid pid means the program was started.
    pid_t pid = os::spawnChild(request);
    if (pid < 0)
        fail(os::errorText(errno));

    auto pidfd = os::pidfdOpen(pid);
    // The child already runs but cannot be watched, so it is killed and reaped at once, leaving
    // neither a stray process nor a zombie.
    if (!pidfd) {
        os::kill(pid, SIGKILL);
        os::reapBlocking(pid);
        fail("pidfd_open: " + pidfd.errorText());
    }
    auto child = std::make_shared<Child>();
    child->pid = pid;
    child->pidfd = pidfd.value();
    child->loop = &RunLoop::current();
    // A pidfd turns readable when its process ends. The callback holds the Child and the loop
    // holds the callback, until reap() removes the source.
    child->source = child->loop->addFileDescriptor(child->pidfd, POLLIN, [child](short) { child->reap(); });
    // Only these children are recorded, so signalRunningTasks reaches no others.
    if (m_endsWithParent)
        watch(child->pidfd);
    m_child = std::move(child);
}

void Task::signalRunningTasks(int signal) noexcept
{
    for (auto& slot : s_running) {
        // Undoes the stored plus one, so a free slot becomes -1 and is skipped. The direct system
        // call keeps this to work a signal handler may do, with no allocation and no lock.
        int fd = slot.load() - 1;
        if (fd >= 0)
            ::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0);
    }
}

bool Task::isRunning() const
{
    // Asks the kernel without blocking, so the answer is current even if the run loop has not been
    // served since the child ended.
    return m_child && !m_child->reap();
}

void Task::sendSignal(int signal)
{
    if (!m_child)
        Exception::raise(NSInvalidArgumentException, "task not launched");
    // Signalling a child that has ended does nothing and raises nothing.
    if (m_child->reap())
        return;
    // Through the pidfd the signal cannot reach a process that took over a reused pid.
    auto r = os::pidfdSendSignal(m_child->pidfd, signal);
    // The pid still belongs to the child here: reap() has just found it unreaped, and the kernel
    // keeps the number until then.
    if (!r && r.error() == ENOSYS)
        os::kill(m_child->pid, signal);
}

void Task::terminate()
{
    sendSignal(SIGTERM);
}

void Task::kill()
{
    sendSignal(SIGKILL);
}

int Task::processIdentifier() const
{
    // Keeps its value after the child has ended; 0 means not launched.
    return m_child ? m_child->pid : 0;
}

const Task::Child& Task::endedChild(const char* what) const
{
    if (!m_child)
        Exception::raise(NSInvalidArgumentException, std::string(what) + ": task not launched");
    // Reaps on the spot, so the status is available without the run loop having seen the end.
    if (!m_child->reap())
        Exception::raise(NSInvalidArgumentException, std::string(what) + ": task still running");
    return *m_child;
}

int Task::terminationStatus() const
{
    return endedChild("terminationStatus").status;
}

TerminationReason Task::terminationReason() const
{
    return endedChild("terminationReason").reason;
}

void Task::waitUntilExit()
{
    waitUntilExit(std::numeric_limits<double>::infinity());
}

bool Task::waitUntilExit(double maxSeconds)
{
    if (!m_child)
        Exception::raise(NSInvalidArgumentException, "waitUntilExit: task not launched");
    // A child that has already ended needs no loop, so this answer is given on any thread.
    if (m_child->reap())
        return true;
    RunLoop& loop = RunLoop::current();
    // The pidfd is registered with the launching thread's loop; another thread's loop would not
    // wake when the child ends.
    if (&loop != m_child->loop)
        Exception::raise(NSInternalInconsistencyException, "waitUntilExit: the task was launched on another thread");
    // A callback served during the wait may release the Task, so the predicate uses its own
    // reference and not the member.
    auto child = m_child;
    // Other sources and timers of the default mode are served meanwhile. False means the time ran
    // out with the child still running.
    return loop.runUntil([&] { return child->reap(); }, maxSeconds);
}

} // namespace platform
