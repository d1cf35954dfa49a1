// A process for the connection tests to start:
//   connection_probe call NAME               looks the host up and checks a few answers
//   connection_probe report NAME TOKEN       reports TOKEN to the host (after 0.2 s)
//   connection_probe via-child ARGS...       runs connection_probe ARGS... as its child
//   connection_probe host NAME TOKEN         registers NAME, runs "report NAME TOKEN" as
//                                            its child and checks that exactly TOKEN came
//   connection_probe serve NAME              serves NAME for the name alone until killed
//   connection_probe fork NAME               calls the host, forks, and calls it from
//                                            both processes at once
//   connection_probe fork-socket DIR FILE    the same through the socket DIR/FILE
// The exit status says what went wrong (0: all as expected).

#include "TestHost.h"

#include "platform/connection/Connection.h"
#include "platform/connection/DistantObject.h"
#include "platform/core/Dictionary.h"
#include "platform/runloop/Task.h"

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace platform;
using connection_test::TestHost;

static int call(const String& name)
{
    auto host = Connection::rootProxyForName(name);
    if (!host)
        return 3;
    if (host->hostProcessIdentifier() == 0)
        return 4;
    auto sum = cast<Number>(host->forward("add:to:", { Number::withInt(2), Number::withInt(3) }));
    if (!sum || sum->longLongValue() != 5)
        return 5;
    auto value = Dictionary::of({ { S("files"), Array::of({ S("a"), S("ü") }) }, { S("flag"), Number::no() } });
    if (!isEqual(host->forward("echo:", { value }), value))
        return 6;
    auto slow = cast<String>(host->forward("slowAnswer:", { Number::withDouble(0.3) }));
    if (!slow || !slow->isEqualToString("done"))
        return 7;
    return 0;
}

static int report(const String& name, const String& token)
{
    ::usleep(200 * 1000); // both hosts of a test are up by then
    auto host = Connection::rootProxyForName(name);
    if (!host)
        return 3;
    if (host->hostProcessIdentifier() != ::getppid())
        return 4;
    auto ok = cast<Number>(host->forward("report:", { S(token.utf8()) }));
    return ok && ok->boolValue() ? 0 : 5;
}

static int runChild(const std::vector<std::string>& args)
{
    auto task = Task::create();
    task->setLaunchPath(*S("/proc/self/exe"));
    auto arguments = MutableArray::array();
    for (const auto& a : args)
        arguments->addObject(S(a));
    task->setArguments(*arguments);
    task->launch();
    if (!task->waitUntilExit(20.0))
        return 20;
    return task->terminationStatus();
}

static int host(const String& name, const String& token)
{
    auto root = make<TestHost>();
    std::string failure;
    auto connection = Connection::registerName(name, root, Connection::Scope::ThisProcess, &failure);
    if (!connection) {
        std::fprintf(stderr, "probe: %s\n", failure.c_str());
        return 10;
    }
    int status = runChild({ "report", name.utf8(), token.utf8() });
    if (status != 0)
        return 11 + status;
    if (root->reports->count() != 1 || !isEqual(root->reports->objectAtIndex(0), S(token.utf8())))
        return 9;
    return 0;
}

static int serve(const String& name)
{
    std::string failure;
    auto connection = Connection::registerName(name, make<TestHost>(), Connection::Scope::NameAlone, &failure);
    if (!connection) {
        std::fprintf(stderr, "probe: %s\n", failure.c_str());
        return 10;
    }
    RunLoop::current().runUntil([] { return false; }, 60.0);
    return 0;
}

// Each process sends its own tokens on the proxy connected before the fork
// and must get exactly those back.
static int forkAndCall(Ref<DistantObject> host)
{
    ::alarm(20); // a call that never returns ends the probe instead
    if (!host)
        return 3;
    if (!isEqual(host->forward("echo:", { S("before") }), S("before")))
        return 4;
    pid_t hostPid = host->hostProcessIdentifier();
    pid_t child = ::fork();
    if (child < 0)
        return 5;
    if (child == 0)
        ::alarm(20); // not inherited
    std::string who = child == 0 ? "child" : "parent";
    bool ok = true;
    for (int i = 0; ok && i < 300; ++i) {
        std::string token = who + "." + std::to_string(i);
        auto answer = host->forward("echo:", { S(token) });
        if (!isEqual(answer, S(token))) {
            auto text = cast<String>(answer);
            std::fprintf(stderr, "probe %s: sent %s, got %s (%s)\n", who.c_str(), token.c_str(),
                text ? text->utf8().c_str() : "none", host->lastFailure().c_str());
            ok = false;
        }
    }
    if (ok && host->hostProcessIdentifier() != hostPid)
        ok = false;
    if (child == 0)
        ::_exit(ok ? 0 : 1);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 6;
    if (!ok)
        return 7;
    // The child closed its copies as it ended: this connection still answers.
    return isEqual(host->forward("echo:", { S("after") }), S("after")) ? 0 : 8;
}

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "call")
        return call(*S(args[1]));
    if (args.size() == 3 && args[0] == "report")
        return report(*S(args[1]), *S(args[2]));
    if (args.size() >= 2 && args[0] == "via-child")
        return runChild({ args.begin() + 1, args.end() });
    if (args.size() == 3 && args[0] == "host")
        return host(*S(args[1]), *S(args[2]));
    if (args.size() == 2 && args[0] == "serve")
        return serve(*S(args[1]));
    if (args.size() == 2 && args[0] == "fork")
        return forkAndCall(Connection::rootProxyForName(*S(args[1])));
    if (args.size() == 3 && args[0] == "fork-socket")
        return forkAndCall(DistantObject::connectToSocket(args[1], args[2]));
    std::fprintf(stderr, "usage: connection_probe call|report|via-child|host|serve|fork|fork-socket ...\n");
    return 2;
}
