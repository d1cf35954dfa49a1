// bridge.ruby.finder_call: one Finder call from a Ruby script (a copy of a
// file that does not exist, so the host does almost nothing) through
// rbFerrule to a host served by this process and back, against a raw
// ping-pong over a Unix socket pair of the same request and reply bytes,
// both measured here in the same run.

#include "BenchReport.h"
#include "RawSocketPingPong.h"

#include "host/FRApplication.h"
#include "host/FRApplicationDispatch.h"
#include "platform/connection/Connection.h"
#include "platform/connection/Message.h"
#include "platform/core/Array.h"
#include "platform/core/Class.h"
#include "platform/core/Number.h"
#include "platform/core/String.h"
#include "platform/runloop/Task.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

// A host whose copy looks for the first file in the source and fails when
// it is missing; nothing else is asked of it here.
class MinimalHost : public host::FRApplication {
public:
    // The first call defines the class and registers the application selectors on it, so that
    // calls arriving by name find their methods. The static inside makes this happen once, and
    // later calls return the same class.
    const Class& objectClass() const override
    {
        static const Class& cls = [] () -> const Class& {
            Class& c = Class::define<MinimalHost>("BenchBridgeHost");
            host::registerApplicationSelectors(c);
            return c;
        }();
        return cls;
    }
    // Looks at the first file only and ignores the destination. A null or empty list, a null first
    // entry or a null source gives false. With the paths below, each call costs one failed stat
    // and then answers false.
    bool copyFiles_fromDirectory_toDirectory(const Ref<Array>& files, const Ref<String>& source, const Ref<String>&) override
    {
        struct stat st;
        auto first = files && files->count() ? cast<String>(files->objectAtIndex(0)) : Ref<String>();
        return first && source && ::stat((source->utf8() + "/" + first->utf8()).c_str(), &st) == 0;
    }
    // The remaining methods give fixed answers without doing any work. Of these the script calls
    // only the info panel.
    bool launchApplication(const Ref<String>&) override { return false; }
    bool deleteFiles_fromDirectory(const Ref<Array>&, const Ref<String>&) override { return false; }
    bool recycleFiles_fromDirectory(const Ref<Array>&, const Ref<String>&) override { return false; }
    bool moveFiles_fromDirectory_toDirectory(const Ref<Array>&, const Ref<String>&, const Ref<String>&) override { return false; }
    bool openURL(const Ref<String>&) override { return false; }
    bool openFile_withApplication(const Ref<String>&, const Ref<String>&) override { return false; }
    bool selectFile_rootedAtPath(const Ref<String>&, const Ref<String>&) override { return false; }
    Ref<String> savePanelInDirectory_fileName(const Ref<String>&, const Ref<String>&) override { return {}; }
    Ref<Object> openPanelInDirectory_forFileTypes_allowDirectories_allowFiles_allowMultiple(const Ref<String>&, const Ref<Array>&, bool, bool,
        bool) override
    {
        return {};
    }
    Ref<Object> selectPanelWithTitle_andItems_indicesOnly(const Ref<String>&, const Ref<Array>&, bool) override { return {}; }
    Ref<String> promptPanelWithTitle(const Ref<String>&) override { return {}; }
    int alertPanelWithTitle_message_defaultButton_alternateButton_otherButton(const Ref<String>&, const Ref<String>&, const Ref<String>&,
        const Ref<String>&, const Ref<String>&) override
    {
        return host::NSAlertErrorReturn;
    }
    int infoPanelWithTitle_message_defaultButton_alternateButton_otherButton(const Ref<String>&, const Ref<String>&, const Ref<String>&,
        const Ref<String>&, const Ref<String>&) override
    {
        // The script expects this to arrive as -2, and checks it before it times anything.
        return host::NSAlertErrorReturn;
    }
    Ref<String> cacheDirectory() override { return S("/tmp"); }
    Ref<String> tmpDirectory() override { return S("/tmp"); }
    void addHelpFolder_menuTitle_contextPlugIn(const Ref<String>&, const Ref<String>&, const Ref<Bundle>&) override { }
};

// These three go into the Ruby script and into the message that is measured for its size, so the
// raw ping-pong carries the same arguments. They are pasted between single quotes in Ruby, so they
// must not contain any.
const char* const File = "missing-file.txt";
const char* const Source = "/nonexistent/source";
const char* const Destination = "/nonexistent/destination";

// The same best-of-batches measure, taken inside the Ruby script.
double rubyFinderCall(const std::string& dir, int iterations)
{
    // Handed to ruby with -I, so that `require 'rbFerrule'` finds the built plug-in and not an
    // installed one.
    std::string resources = std::string(FERRULE_BINARY_DIR) + "/lib/ferrule/PlugIns/RBContext.plugin/Contents/Resources";
    std::string script = dir + "/finder_call.rb";
    // The stream is a temporary, closed at the end of this statement, so the script is complete on
    // disk before ruby starts. It follows microsecondsPerRoundTrip: n/10 calls to warm up, then
    // the best of five batches of n. It first checks both answers, so that a broken bridge is not
    // timed as a fast one.
    std::ofstream(script) << "require 'rbFerrule'\n"
                          << "n = " << iterations << "\n"
                          << "call = -> { Finder.copyFiles(['" << File << "'], '" << Source << "', '" << Destination << "') }\n"
                          << "abort 'the host did not answer false' unless call.call == false && Panel.showInfo('t', 'm', nil, nil, nil) == -2\n"
                          << "(n / 10).times { call.call }\n"
                          << "best = (1..5).map {\n"
                          << "  t0 = Process.clock_gettime(Process::CLOCK_MONOTONIC)\n"
                          << "  n.times { call.call }\n"
                          << "  (Process.clock_gettime(Process::CLOCK_MONOTONIC) - t0) * 1e6 / n\n"
                          << "}.min\n"
                          << "puts best\n";
    std::string output = dir + "/finder_call.out";
    int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    auto task = Task::create();
    task->setLaunchPath(*S("/usr/bin/ruby"));
    task->setArguments(*Array::of({ S("-I"), S(resources), S(script) }));
    task->setStandardOutput(out);
    task->launch();
    ::close(out);
    // The script's calls reach the host in this process while it waits here. A run longer than 300
    // seconds or a non-zero status, such as that of the script's `abort`, ends the benchmark
    // without a figure.
    if (!task->waitUntilExit(300) || task->terminationStatus() != 0) {
        std::fprintf(stderr, "bench_bridges: the Ruby script failed\n");
        std::exit(1);
    }
    std::ifstream in(output);
    double us = 0;
    in >> us;
    return us;
}

} // namespace

int main()
{
    // Tested before anything is created, so a figure that was not asked for leaves no directory
    // and starts no host.
    if (!bench::selected("bridge.ruby.finder_call"))
        return 0;
    // A writable array, not a pointer to a literal: mkdtemp writes the final name over the X's.
    char tmpl[] = "/tmp/ferrule-bench-bridges-XXXXXX";
    if (!::mkdtemp(tmpl))
        return 1;
    // The runtime folder and the defaults file both go under this directory. They are set before
    // the host is registered, which keeps the run apart from a ferrule in daily use.
    std::string dir = tmpl;
    ::mkdir((dir + "/runtime").c_str(), 0700);
    ::setenv("FERRULE_RUNTIME_DIR", (dir + "/runtime").c_str(), 1);
    ::setenv("FERRULE_DEFAULTS", (dir + "/defaults.plist").c_str(), 1);

    std::string failure;
    // The connection is held until the script has finished, because it is what serves the script's
    // calls. When registering fails, the reason is left in `failure`.
    auto connection = Connection::registerName(*S("Ferrule"), make<MinimalHost>(), Connection::Scope::ThisProcess, &failure);
    if (!connection) {
        std::fprintf(stderr, "bench_bridges: %s\n", failure.c_str());
        return 1;
    }

    // The bytes the bridge and the host exchange for this call.
    ipc::Message call;
    call.kind = ipc::Message::Kind::Call;
    call.selector = "copyFiles:fromDirectory:toDirectory:";
    // The same shape as the Ruby call: a list with one file, then the two folders. A change to the
    // script's call has to be made here too, or the reference would carry a different number of
    // bytes.
    call.arguments = { Array::of({ S(File) }), S(Source), S(Destination) };
    ipc::Message reply;
    reply.kind = ipc::Message::Kind::Reply;
    // The answer MinimalHost gives for the missing file.
    reply.value = Number::withBool(false);
    size_t requestBytes = call.encode().size();
    size_t replyBytes = reply.encode().size();

    // Used for both measurements: 500 calls to warm up and 5 × 5000 timed ones each.
    const int iterations = 5000;
    // The two measurements run one after the other, so they don't compete for the processor.
    double raw = bench::rawPingPong(requestBytes, replyBytes, iterations);
    double ours = rubyFinderCall(dir, iterations);
    std::printf("bridge.ruby.finder_call: Finder.copyFiles from Ruby %.2f us, raw socket ping-pong %.2f us (%zu-byte request, %zu-byte reply)\n",
        ours, raw, requestBytes, replyBytes);
    // The ratio is ours over raw: 50 us against 12.5 us prints 4.000. The target is only printed
    // next to it; the exit status doesn't depend on it.
    bench::report("bridge.ruby.finder_call", ours, "us", raw, ours / raw, "<=5");

    // The host stops serving before the folder it was registered under is removed.
    connection->invalidate();
    // With an error_code, remove_all doesn't throw, so a leftover directory cannot spoil a figure
    // that is already printed.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
