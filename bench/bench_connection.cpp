// connection.roundtrip: one host operation over the connection (a proxy's
// forward of "echo:" with a Data argument, answered by a host process on its
// run loop) against a raw ping-pong of the same payload over a Unix socket
// pair between two processes, both measured here in the same run.

#include "BenchReport.h"
#include "RawSocketPingPong.h"

#include "platform/connection/Connection.h"
#include "platform/connection/DistantObject.h"
#include "platform/core/Class.h"
#include "platform/core/Data.h"
#include "platform/core/String.h"
#include "platform/runloop/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

// The object the host process serves. Its one method hands the first argument straight back, so
// the time measured is the connection's and hardly the method's own.
class EchoHost : public Object {
public:
    const Class& objectClass() const override
    {
        static const Class& c = Class::define<EchoHost>("BenchEchoHost").method<EchoHost>("echo:", [](EchoHost&, Arguments a) { return a[0]; });
        return c;
    }
};

// A host process that serves `name` on its run loop until `stop` closes.
pid_t startHost(const String& name, int& stop)
{
    // ready tells the parent that the name is registered. No byte is written to quit: closing its
    // write end is the signal to stop.
    int ready[2], quit[2];
    if (::pipe2(ready, O_CLOEXEC) < 0 || ::pipe2(quit, O_CLOEXEC) < 0)
        std::exit(1);
    pid_t child = ::fork();
    // The child must drop its own copy of quit's write end, or the pipe would stay open after the
    // parent closes stop.
    if (child == 0) {
        ::close(ready[0]);
        ::close(quit[1]);
        std::string failure;
        auto connection = Connection::registerName(name, make<EchoHost>(), Connection::Scope::NameAlone, &failure);
        if (!connection) {
            std::fprintf(stderr, "bench_connection: %s\n", failure.c_str());
            ::_exit(1);
        }
        bool done = false;
        RunLoop::current().addFileDescriptor(quit[0], POLLIN, [&](short) { done = true; });
        char ok = 1;
        bench::writeExactly(ready[1], &ok, 1);
        RunLoop::current().runUntil([&] { return done; }, 600.0);
        // _exit runs no destructors, so the connection is taken down by hand first.
        connection->invalidate();
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(quit[0]);
    char ok = 0;
    // Waiting here keeps the client from looking up the name before it is registered. A host that
    // fails exits without writing, and the read then meets end of file.
    if (!bench::readExactly(ready[0], &ok, 1))
        std::exit(1);
    ::close(ready[0]);
    stop = quit[1];
    return child;
}

double hostOperation(const String& name, size_t payload, int iterations)
{
    auto host = Connection::rootProxyForName(name);
    if (!host) {
        std::fprintf(stderr, "bench_connection: the host cannot be reached\n");
        std::exit(1);
    }
    auto data = Data::withBytes(std::string(payload, '\x5a'));
    return bench::microsecondsPerRoundTrip(iterations, [&] {
        auto echoed = host->forward("echo:", { data });
        // Checks the echo's length, not its bytes, to keep the check cheap inside the timed loop.
        if (!echoed || as<Data>(echoed)->length() != payload)
            std::exit(1);
    });
}

} // namespace

int main()
{
    if (!bench::selected("connection.roundtrip"))
        return 0;
    char tmpl[] = "/tmp/ferrule-bench-connection-XXXXXX";
    if (!::mkdtemp(tmpl))
        return 1;
    ::setenv("FERRULE_RUNTIME_DIR", tmpl, 1);

    // The runtime directory is set before this point, so the forked host inherits it and both
    // processes use the same one.
    auto name = S("bench.connection." + std::to_string(::getpid()));
    // Must be closed before waitpid, which would otherwise wait on a host that is still serving.
    int stop = -1;
    pid_t host = startHost(*name, stop);
    struct Figure {
        const char* name;
        size_t payload;
        int iterations;
    };
    // The larger payload gets a tenth of the iterations, as each one moves 1024 times the bytes.
    for (Figure f : { Figure { "connection.roundtrip", 64, 20000 }, Figure { "connection.roundtrip.64kib", 65536, 2000 } }) {
        double raw = bench::rawPingPong(f.payload, f.payload, f.iterations);
        double ours = hostOperation(*name, f.payload, f.iterations);
        std::printf("%s: host operation %.2f us, raw socket ping-pong %.2f us (%zu-byte payload)\n", f.name, ours, raw, f.payload);
        // The ratio is of times, so lower is better: 25 us against a raw 10 us gives 2.5, within
        // the limit of 3.
        bench::report(f.name, ours, "us", raw, ours / raw, "<=3");
    }
    ::close(stop);
    ::waitpid(host, nullptr, 0);
    std::error_code ignored;
    std::filesystem::remove_all(tmpl, ignored);
    return 0;
}
