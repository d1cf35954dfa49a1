// Child processes for real: exit statuses, signals, launch errors, the
// environment, streams, and waiting while the run loop serves timers.

#include "platform/core/Array.h"
#include "platform/core/Class.h"
#include "platform/core/Dictionary.h"
#include "platform/core/Exception.h"
#include "platform/core/Number.h"
#include "platform/core/String.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/Task.h"
#include "platform/runloop/Timer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

Ref<Array> strings(std::initializer_list<const char*> texts)
{
    auto array = MutableArray::array();
    for (const char* text : texts)
        array->addObject(S(text));
    return array;
}

Ref<Task> makeTask(const char* path, std::initializer_list<const char*> args)
{
    auto task = Task::create();
    task->setLaunchPath(*S(path));
    task->setArguments(*strings(args));
    return task;
}

// Reads until end of file, which a pipe reports only once every write end is closed, so callers
// close their own write end first. A read error also ends the loop and returns what has arrived so
// far.
std::string readAll(int fd)
{
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    return out;
}

// Runs a task to its end with its standard output captured.
std::string outputOf(Task& task)
{
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    task.setStandardOutput(fds[1]);
    // The write end must stay open up to here, as the child receives it at launch. Our copy is
    // closed right after, or readAll() would wait forever for the end of file.
    task.launch();
    ::close(fds[1]);
    // The pipe is read only after the child has ended, so this suits output that fits in the
    // pipe's buffer; a child that writes more would block and run into the time limit.
    EXPECT_TRUE(task.waitUntilExit(10));
    std::string out = readAll(fds[0]);
    ::close(fds[0]);
    return out;
}

// A directory of its own for one test, removed with everything in it when the object goes out of
// scope.
struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
        // X characters.
        char pattern[] = "/tmp/runloop-task-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string file(const char* name, const char* text, mode_t mode) const
    {
        auto p = path / name;
        FILE* f = fopen(p.c_str(), "w");
        fputs(text, f);
        // Closed before anyone launches the file: Linux refuses to execute a file that is still
        // open for writing.
        fclose(f);
        // fopen creates files without execute permission and subject to the umask, so the wanted
        // mode is set explicitly.
        chmod(p.c_str(), mode);
        return p;
    }
};

// A context as the interpreter contexts are: its time-out action terminates
// the child found under "task" in the timer's user information.
class TimeoutContext : public Object {
public:
    const Class& objectClass() const override
    {
        static const Class& cls = Class::define<TimeoutContext>("TaskTestContext")
                                      .method<TimeoutContext>("checkTaskStatus:", [](TimeoutContext& self, Arguments args) -> Ref<Object> {
                                          // Set before the task is looked at, so a test can tell
                                          // that the timer fired even when there was nothing left
                                          // to terminate.
                                          self.fired = true;
                                          // Timer::fire() passes the timer itself as the only
                                          // argument, which is how the action gets at the user
                                          // information.
                                          auto timer = cast<Timer>(args[0]);
                                          auto info = cast<Dictionary>(timer->userInfo());
                                          auto task = info->get<Task>("task");
                                          // terminate() raises for a task that was never launched;
                                          // isRunning() is false then as well as after the end.
                                          if (task->isRunning())
                                              task->terminate();
                                          return {};
                                      });
        return cls;
    }
    bool fired = false;
};

} // namespace

TEST(Task, ExitStatusAndArgumentsPassedVerbatim)
{
    // 0 and 255 are the two ends of the range an exit status can have.
    struct Case {
        const char* script;
        int status;
    } cases[] = { { "exit 0", 0 }, { "exit 3", 3 }, { "exit 255", 255 } };
    for (const auto& c : cases) {
        auto task = makeTask("/bin/sh", { "-c", c.script });
        task->launch();
        EXPECT_GT(task->processIdentifier(), 0);
        // An assertion, because terminationStatus() below raises while the child still runs.
        ASSERT_TRUE(task->waitUntilExit(10)) << c.script;
        EXPECT_FALSE(task->isRunning());
        EXPECT_EQ(task->terminationStatus(), c.status) << c.script;
        EXPECT_EQ(task->terminationReason(), TerminationReason::Exit);
    }

    // No shell between us and the child: nothing is expanded or split.
    auto printf = makeTask("/usr/bin/printf", { "%s|", "a b", "", "$HOME", "*", "-pbname=x y" });
    // printf applies its format again for each remaining argument, so every one comes out followed
    // by a bar. The empty argument shows as the second of the two adjacent bars; had it been
    // dropped, there would be only one.
    EXPECT_EQ(outputOf(*printf), "a b||$HOME|*|-pbname=x y|");
}

TEST(Task, SignalledChildReports128PlusTheSignal)
{
    // With exec, sleep takes over the shell's process, so the signal reaches sleep itself and no
    // grandchild is left behind. In the last case $$ is the shell's own process id.
    struct Case {
        const char* name;
        const char* script;
        int signal; // sent by us, or 0 when the child signals itself
    } cases[] = {
        { "terminate", "exec sleep 30", SIGTERM },
        { "kill", "exec sleep 30", SIGKILL },
        { "own SIGUSR1", "kill -USR1 $$", 0 },
    };
    for (const auto& c : cases) {
        auto task = makeTask("/bin/sh", { "-c", c.script });
        task->launch();
        if (c.signal == SIGTERM)
            task->terminate();
        else if (c.signal == SIGKILL)
            task->kill();
        ASSERT_TRUE(task->waitUntilExit(10)) << c.name;
        EXPECT_EQ(task->terminationReason(), TerminationReason::UncaughtSignal) << c.name;
        // For example 128 + 15 = 143 for SIGTERM and 128 + 9 = 137 for SIGKILL.
        EXPECT_EQ(task->terminationStatus(), 128 + (c.signal ? c.signal : SIGUSR1)) << c.name;
        task->terminate(); // an ended child is left alone
    }
}

// Shows that terminate() is only a request: the task goes on running and has no status until
// kill() ends it, since SIGKILL cannot be ignored.
TEST(Task, ChildIgnoringTerminateIsKilled)
{
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    // An empty trap makes the shell ignore SIGTERM, and an ignored signal stays ignored across
    // exec, so sleep ignores it too. The echo comes after the trap; without waiting for it,
    // SIGTERM could arrive too early and end the shell.
    auto task = makeTask("/bin/sh", { "-c", "trap '' TERM; echo ready; exec sleep 30" });
    task->setStandardOutput(fds[1]);
    task->launch();
    ::close(fds[1]);

    // Wait on the loop for the child to say it has its trap in place.
    auto& loop = RunLoop::current();
    std::string said;
    // Appends, because a pipe may deliver the text in pieces; the condition below holds only once
    // the whole line is there.
    auto id = loop.addFileDescriptor(fds[0], POLLIN, [&](short) {
        char buf[64];
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0)
            said.append(buf, size_t(n));
    });
    ASSERT_TRUE(loop.runUntil([&] { return said == "ready\n"; }, 10));
    // Removed before the descriptor is closed, so that the loop does not go on polling a dead
    // descriptor or call a lambda whose captured variables are gone.
    loop.removeFileDescriptor(id);
    ::close(fds[0]);

    task->terminate();
    EXPECT_FALSE(task->waitUntilExit(0.3));
    EXPECT_TRUE(task->isRunning());
    EXPECT_THROW(task->terminationStatus(), Exception);
    task->kill();
    ASSERT_TRUE(task->waitUntilExit(10));
    EXPECT_EQ(task->terminationStatus(), 128 + SIGKILL);
    EXPECT_EQ(task->terminationReason(), TerminationReason::UncaughtSignal);
}

TEST(Task, LaunchErrorsNameThePathAndTheReason)
{
    TempDir dir;
    // No execute bit, so the system refuses it although its contents would make a valid script.
    std::string plain = dir.file("plain", "#!/bin/sh\nexit 0\n", 0644);
    std::string noInterpreter = dir.file("script", "echo from a shell\n", 0755);
    struct Case {
        std::string path;
        std::string reason;
    } cases[] = {
        { "/nonexistent/tool", "No such file or directory" },
        { plain, "Permission denied" },
        { dir.path, "Permission denied" },
        // A script without "#!" is not handed to a shell.
        { noInterpreter, "Exec format error" },
    };
    for (const auto& c : cases) {
        auto task = Task::create();
        task->setLaunchPath(*S(c.path));
        try {
            task->launch();
            // Reached only if the launch wrongly succeeds; the wait then keeps the child from
            // running on into later tests.
            ADD_FAILURE() << c.path << " launched";
            task->waitUntilExit(10);
        } catch (const Exception& e) {
            EXPECT_EQ(e.name(), NSTaskLaunchException);
            EXPECT_NE(e.reason().find(c.path), std::string::npos) << e.reason();
            EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.reason();
        }
        // A failed launch leaves the task as it was before: not running and with process id 0.
        EXPECT_FALSE(task->isRunning());
        EXPECT_EQ(task->processIdentifier(), 0);
    }

    // The program exists here and only the directory is missing, so the reason has to name the
    // directory.
    auto task = makeTask("/bin/pwd", {});
    task->setCurrentDirectoryPath(*S("/nonexistent/place"));
    try {
        task->launch();
        ADD_FAILURE() << "launched in a missing directory";
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), NSTaskLaunchException);
        EXPECT_NE(e.reason().find("/nonexistent/place: No such file or directory"), std::string::npos) << e.reason();
    }
}

TEST(Task, EnvironmentIsInheritedOrReplacedWhole)
{
    setenv("RUNLOOP_TASK_MARK", "inherited value", 1);
    auto inherited = makeTask("/usr/bin/env", {});
    // The line breaks on both sides make this match a whole line, not the tail of a longer name or
    // the start of a longer value.
    EXPECT_NE(outputOf(*inherited).find("\nRUNLOOP_TASK_MARK=inherited value\n"), std::string::npos);

    auto replaced = makeTask("/usr/bin/env", {});
    replaced->setEnvironment(*Dictionary::of({ { S("PYTHONPATH"), S("/plug-in/Resources") } }));
    // Comparing the whole output proves that nothing was inherited, the mark set above included.
    EXPECT_EQ(outputOf(*replaced), "PYTHONPATH=/plug-in/Resources\n");

    auto empty = makeTask("/usr/bin/env", {});
    // An empty dictionary is not the same as no setting: the child gets no variables at all
    // instead of ours.
    empty->setEnvironment(*Dictionary::empty());
    EXPECT_EQ(outputOf(*empty), "");
    unsetenv("RUNLOOP_TASK_MARK");

    auto bad = Task::create();
    // A name cannot hold an equals sign: A=B with value x would become A=B=x, which reads as A
    // with value B=x.
    EXPECT_THROW(bad->setEnvironment(*Dictionary::of({ { S("A=B"), S("x") } })), Exception);
    // Arguments have to be strings already, whereas environment values of other types are passed
    // as their description.
    EXPECT_THROW(bad->setArguments(*Array::of({ Number::withInt(1) })), Exception);
}

TEST(Task, WorkingDirectoryAndStandardInput)
{
    TempDir dir;
    auto pwd = makeTask("/bin/pwd", {});
    pwd->setCurrentDirectoryPath(*S(dir.path.string()));
    EXPECT_EQ(outputOf(*pwd), dir.path.string() + "\n");

    int in[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    // Written before there is a reader. Six bytes fit in the pipe's buffer, so the write does not
    // block, and the line waits there for the child.
    ASSERT_EQ(::write(in[1], "hello\n", 6), 6);
    ::close(in[1]);
    auto reader = makeTask("/bin/sh", { "-c", "read line; echo got:$line" });
    // in[0] stays open until outputOf() has launched the child, and is closed only afterwards.
    reader->setStandardInput(in[0]);
    EXPECT_EQ(outputOf(*reader), "got:hello\n");
    ::close(in[0]);
}

TEST(Task, ChildStartsWithDefaultSignalsAndOnlyItsStandardStreams)
{
    // What a host may have done to itself must not reach the child.
    struct sigaction ignore {}, oldUsr2 {}, oldPipe {};
    // Ignored signals and the blocked mask survive exec, unlike handlers, so the child would
    // inherit both if the launch did not reset them.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGUSR2, &ignore, &oldUsr2);
    sigaction(SIGPIPE, &ignore, &oldPipe);
    sigset_t block, oldMask;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &block, &oldMask);
    int leaked = ::open("/dev/null", O_RDONLY); // no O_CLOEXEC on purpose
    ASSERT_GE(leaked, 0);
    // A fixed number lets the child look for the descriptor by path. dup2 leaves close-on-exec off
    // on the copy, so only the launch itself can keep it out of the child.
    ASSERT_EQ(::dup2(leaked, 50), 50);

    // /proc/self is whichever process opens it, so grep reports its own signal state.
    auto signals = makeTask("/bin/grep", { "-E", "^Sig(Blk|Ign)", "/proc/self/status" });
    // The masks are hexadecimal with bit n - 1 standing for signal n. Signals 32 and 33 are
    // therefore bits 31 and 32, 0x80000000 + 0x100000000 = 0x180000000, the value masked out
    // below.
    unsigned long long blocked = 0, ignored = 0;
    ASSERT_EQ(sscanf(outputOf(*signals).c_str(), "SigBlk:\t%llx\nSigIgn:\t%llx", &blocked, &ignored), 2);
    EXPECT_EQ(blocked, 0u);
    // glibc's two internal signals (32 and 33) are its own business.
    EXPECT_EQ(ignored & ~0x180000000ull, 0u) << std::hex << ignored;

    auto fdCheck = makeTask("/usr/bin/test", { "-e", "/proc/self/fd/50" });
    // The output does not matter here; the call launches the child and waits for its end, so that
    // the status can be read.
    outputOf(*fdCheck);
    EXPECT_EQ(fdCheck->terminationStatus(), 1); // absent
    // The control: descriptor 2 must be found, or the status 1 above could simply mean that the
    // check itself does not work.
    auto control = makeTask("/usr/bin/test", { "-e", "/proc/self/fd/2" });
    outputOf(*control);
    EXPECT_EQ(control->terminationStatus(), 0);

    ::close(50);
    ::close(leaked);
    // The mask and dispositions belong to the test process, so they are put back for the tests
    // that follow.
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    sigaction(SIGUSR2, &oldUsr2, nullptr);
    sigaction(SIGPIPE, &oldPipe, nullptr);
}

TEST(Task, WaitingServesTheTimeoutTimer)
{
    // The interpreter contexts' flow: a one-shot timer with the context as
    // target and the task in its user information terminates a child that
    // runs too long, while the host waits.
    auto context = make<TimeoutContext>();
    auto task = makeTask("/bin/sleep", { "30" });
    // Nothing fires until the loop is served, which happens inside waitUntilExit(). The dictionary
    // holds the task, so the action can reach it through the timer alone.
    auto timer = Timer::scheduledTimer(0.2, context, "checkTaskStatus:", Dictionary::of({ { S("task"), task } }), false);
    task->launch();
    double start = RunLoop::now();
    EXPECT_TRUE(task->waitUntilExit(20));
    // Far less than the 30 seconds sleep would take, so it was the timer that ended it.
    EXPECT_LT(RunLoop::now() - start, 10);
    EXPECT_TRUE(context->fired);
    EXPECT_EQ(task->terminationStatus(), 128 + SIGTERM);

    // A child that ends in time leaves the timer scheduled; when it fires
    // later the check finds nothing to do.
    auto quick = makeTask("/bin/sh", { "-c", "exit 0" });
    // The check of later->isValid() below counts on the shell ending before these 0.1 seconds are
    // over.
    auto later = Timer::scheduledTimer(0.1, context, "checkTaskStatus:", Dictionary::of({ { S("task"), quick } }), false);
    // Still true from the first half; without the reset the runUntil() below would return at once.
    context->fired = false;
    quick->launch();
    quick->waitUntilExit();
    EXPECT_EQ(quick->terminationStatus(), 0);
    EXPECT_TRUE(later->isValid());
    EXPECT_TRUE(RunLoop::current().runUntil([&] { return context->fired; }, 5));
    EXPECT_EQ(quick->terminationStatus(), 0);

    // Repeating timers keep firing through an unbounded wait.
    int ticks = 0;
    // 0.3 seconds leave room for about 30 firings. The test asks for 5 only, because a timer that
    // falls behind skips the times it missed.
    auto ticker = Timer::scheduledTimer(0.01, [&](Timer&) { ++ticks; }, true);
    auto sleeper = makeTask("/bin/sleep", { "0.3" });
    sleeper->launch();
    sleeper->waitUntilExit();
    // The loop would otherwise keep the timer, whose block refers to the local ticks, after the
    // test has returned.
    ticker->invalidate();
    EXPECT_GE(ticks, 5);
}

TEST(Task, LifecycleErrorsAndTheRuntime)
{
    // Before launch the queries answer false and 0, while whatever needs a child raises. From
    // launch on, a second launch and the setters raise instead.
    auto task = makeTask("/bin/sleep", { "30" });
    EXPECT_FALSE(task->isRunning());
    EXPECT_EQ(task->processIdentifier(), 0);
    EXPECT_THROW(task->terminationStatus(), Exception);
    EXPECT_THROW(task->terminate(), Exception);
    EXPECT_THROW(task->waitUntilExit(1), Exception);
    EXPECT_THROW(Task::create()->launch(), Exception); // no launch path

    // From here on the task is driven by selector name, as the runtime does it, and results come
    // back boxed as Number objects.
    task->perform("launch");
    EXPECT_EQ(task->objectClass().name(), "NSTask");
    EXPECT_TRUE(cast<Number>(task->perform("isRunning"))->boolValue());
    EXPECT_EQ(cast<Number>(task->perform("processIdentifier"))->intValue(), task->processIdentifier());
    EXPECT_THROW(task->launch(), Exception);
    EXPECT_THROW(task->setArguments(*Array::empty()), Exception);
    task->perform("terminate");
    task->perform("waitUntilExit");
    // 128 + 15, the status of a child ended by SIGTERM.
    EXPECT_EQ(cast<Number>(task->perform("terminationStatus"))->intValue(), 143);
}

TEST(Task, ReleasedTaskIsStillReaped)
{
    pid_t pid;
    {
        // The short sleep keeps the child alive past the end of this block, so the task is
        // released while its child still runs.
        auto task = makeTask("/bin/sh", { "-c", "sleep 0.1" });
        task->launch();
        // Copied out, as the task is gone by the time the process is checked.
        pid = task->processIdentifier();
    }
    // A zombie still answers kill(pid, 0); a reaped child does not.
    EXPECT_TRUE(RunLoop::current().runUntil([&] { return ::kill(pid, 0) < 0 && errno == ESRCH; }, 10));
}

// A child that ends with its parent starts like any other...
TEST(Task, AChildThatEndsWithItsParentStartsLikeAnyOther)
{
    auto ending = [](const char* path, std::initializer_list<const char*> args) {
        auto task = makeTask(path, args);
        task->setEndsWithParent(true);
        return task;
    };
    // With -c, the shell takes the first argument after the script as $0 and the next as $1. Both
    // are quoted in the script, so the star is printed and not expanded.
    auto echo = ending("/bin/sh", { "-c", "echo \"$0|$1\"; exit 7", "a b", "*" });
    EXPECT_EQ(outputOf(*echo), "a b|*\n");
    EXPECT_EQ(echo->terminationStatus(), 7);

    TempDir dir;
    // The environment is replaced whole, so printenv HOME fails and the echo after it supplies the
    // last expected line.
    auto env = ending("/bin/sh", { "-c", "pwd; printenv PYTHONPATH; printenv HOME || echo no home" });
    env->setEnvironment(*Dictionary::of({ { S("PYTHONPATH"), S("/plug-in/Resources") } }));
    env->setCurrentDirectoryPath(*S(dir.path.string()));
    EXPECT_EQ(outputOf(*env), dir.path.string() + "\n/plug-in/Resources\nno home\n");

    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGUSR2, &ignore, &old);
    ASSERT_EQ(::dup2(2, 50), 50); // no O_CLOEXEC on purpose
    auto status = ending("/bin/sh", { "-c", "grep -E '^Sig(Blk|Ign)' /proc/self/status; test -e /proc/self/fd/50 && echo leaked; true" });
    // Both start at 1, so that output that cannot be parsed does not pass for the expected zeros.
    unsigned long long blocked = 1, ignored = 1;
    EXPECT_EQ(sscanf(outputOf(*status).c_str(), "SigBlk:\t%llx\nSigIgn:\t%llx", &blocked, &ignored), 2);
    EXPECT_EQ(blocked, 0u);
    EXPECT_EQ(ignored, 0u) << std::hex << ignored;
    ::close(50);
    sigaction(SIGUSR2, &old, nullptr);

    for (const char* missing : { "/nonexistent/tool" }) {
        auto task = ending(missing, {});
        try {
            task->launch();
            ADD_FAILURE() << missing << " launched";
        } catch (const Exception& e) {
            EXPECT_NE(e.reason().find("No such file or directory"), std::string::npos) << e.reason();
        }
        EXPECT_FALSE(task->isRunning());
    }
}

// ...and is killed when the process that started it dies without ending it.
TEST(Task, AChildThatEndsWithItsParentDoesNotOutliveIt)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The forked process plays the host that dies. The test process stays alive to watch its
    // children, which it knows only by the ids sent through the pipe.
    pid_t parent = fork();
    if (parent == 0) {
        // The order matters: the ids are read back below in the same order, first the child that
        // ends with its parent, then the one that stays.
        for (bool ends : { true, false }) {
            auto task = makeTask("/bin/sleep", { "30" });
            task->setEndsWithParent(ends);
            task->launch();
            int pid = task->processIdentifier();
            if (::write(fds[1], &pid, sizeof pid) != sizeof pid)
                _exit(1);
        }
        // _exit also keeps the forked copy from returning into the test framework and running the
        // remaining tests a second time.
        _exit(0); // as a crash would: nothing ends the children
    }
    int ending = 0, staying = 0;
    ASSERT_EQ(::read(fds[0], &ending, sizeof ending), ssize_t(sizeof ending));
    ASSERT_EQ(::read(fds[0], &staying, sizeof staying), ssize_t(sizeof staying));
    ::close(fds[0]);
    ::close(fds[1]);
    // Once this returns the host is certainly dead, so the checks below start from that point.
    waitpid(parent, nullptr, 0);
    // Gone, or a zombie waiting for whoever adopted it to reap it.
    auto ended = [](int pid) {
        if (::kill(pid, 0) != 0)
            return true;
        // Stays 0, and so counts as not ended, if the process vanishes before its file is opened;
        // the next round then finds it gone through kill().
        char state = 0;
        if (FILE* f = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r")) {
            // The line starts with the process id and the name in parentheses; both are skipped to
            // get at the state letter.
            if (fscanf(f, "%*d (%*[^)]) %c", &state) != 1)
                state = 0;
            fclose(f);
        }
        return state == 'Z' || state == 'X';
    };
    bool gone = false;
    // Death follows the parent's end with some delay, so this polls for up to 100 times 20 ms,
    // about 2 seconds.
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = ended(ending);
        if (!gone)
            usleep(20000);
    }
    EXPECT_TRUE(gone) << "the child outlived its parent";
    // Checked only after the other child is gone, and well within its 30 seconds of sleep. It has
    // no host left to end it, so the test kills it.
    EXPECT_FALSE(ended(staying)) << "a child that is not to end with its parent was ended";
    ::kill(staying, SIGKILL);
}

// A stop request reaches the children that end with their parent, and no
// program started to keep running.
TEST(Task, AStopRequestReachesOnlyChildrenThatEndWithTheirParent)
{
    // Both children sleep for 30 seconds, so an end within the 10 seconds allowed below must come
    // from a signal.
    auto ending = makeTask("/bin/sleep", { "30" });
    ending->setEndsWithParent(true);
    ending->launch();
    auto staying = makeTask("/bin/sleep", { "30" });
    staying->launch();
    Task::signalRunningTasks(SIGTERM);
    EXPECT_TRUE(ending->waitUntilExit(10));
    EXPECT_EQ(ending->terminationStatus(), 128 + SIGTERM);
    // Asked after the other child has ended, so the request has already taken effect where it
    // applies.
    EXPECT_TRUE(staying->isRunning());
    // Ended by hand, or the sleep would run on after the test.
    staying->kill();
    EXPECT_TRUE(staying->waitUntilExit(10));
}
