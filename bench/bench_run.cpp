// What a service run costs beyond its interpreter: `ferrule run` of a service
// that does nothing against the interpreter starting on nothing, median wall
// times in the same run; and the host's peak memory during a run.
//
//   run.ruby.empty    ferrule run of an empty Ruby service / ruby -e ''   <= 1.15
//   run.python.empty  ferrule run of an empty Python service / python -c '' <= 1.3
//   host.peak_rss     the ferrule process's own peak resident set, MB    <= 20

#include "BenchReport.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::string g_root;

pid_t spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// One run's wall time in milliseconds, or a negative value when it failed.
double runMs(const std::vector<std::string>& args)
{
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = spawn(args);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_run: %s failed\n", args[0].c_str());
        return -1;
    }
    return bench::secondsSince(t0) * 1000;
}

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Median wall times of the reference and the measured command, run in turn
// so that a machine whose speed drifts during the benchmark treats both
// alike, and each first in every other round, so that neither gains from
// its place. False when a run failed.
bool pairedMedians(const std::vector<std::string>& reference, const std::vector<std::string>& measured, int rounds, double& referenceMs, double& measuredMs)
{
    std::vector<double> ref, value;
    for (int i = 0; i < rounds; ++i) {
        double r, v;
        if (i % 2 == 0)
            r = runMs(reference), v = runMs(measured);
        else
            v = runMs(measured), r = runMs(reference);
        if (r < 0 || v < 0)
            return false;
        ref.push_back(r);
        value.push_back(v);
    }
    referenceMs = median(ref);
    measuredMs = median(value);
    return true;
}

long vmHWMkB(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long value = -1;
    while (in >> key) {
        if (key == "VmHWM:") {
            in >> value;
            return value;
        }
        in.ignore(1 << 20, '\n');
    }
    return value;
}

void write(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

} // namespace

int main()
{
    char tmpl[] = "/tmp/ferrule-bench-run-XXXXXX";
    g_root = mkdtemp(tmpl);
    for (const char* d : { "/services", "/services/Bench", "/cache", "/config", "/data" })
        mkdir((g_root + d).c_str(), 0700);
    setenv("XDG_CACHE_HOME", (g_root + "/cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (g_root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (g_root + "/data").c_str(), 1);
    setenv("FERRULE_PANELS", "none", 1);
    write(g_root + "/services/Bench/EmptyRuby.rb", "def runService(pbname)\nend\n");
    write(g_root + "/services/Bench/EmptyPython.py", "def runService(pbname):\n    pass\n");
    write(g_root + "/services/Bench/Wait.rb", "def runService(pbname)\n  sleep 0.5\nend\n");
    std::string ferrule = std::string(FERRULE_BINARY_DIR) + "/bin/ferrule";
    auto runOf = [&](const char* service) { return std::vector<std::string> { ferrule, "--services", g_root + "/services", "run", service }; };
    // Rounds in proportion to the interpreter's start, about 4 s each: the
    // medians of a machine whose speed comes in two modes need many runs.
    auto compare = [&](const char* name, const std::vector<std::string>& reference, const char* service, const char* target, int rounds) {
        if (!bench::selected(name))
            return;
        runMs(runOf(service)); // the generated file is written once
        double referenceMs = 0, valueMs = 0;
        if (pairedMedians(reference, runOf(service), rounds, referenceMs, valueMs))
            bench::report(name, valueMs, "ms", referenceMs, valueMs / referenceMs, target);
    };
    compare("run.ruby.empty", { "/usr/bin/ruby", "-e", "" }, "Bench/EmptyRuby", "<=1.15", 31);
    compare("run.python.empty", { "/usr/bin/python", "-c", "" }, "Bench/EmptyPython", "<=1.3", 151);
    if (bench::selected("host.peak_rss")) {
        // The host's own peak while its child runs: read from /proc until it ends.
        pid_t pid = spawn(runOf("Bench/Wait"));
        long peak = 0;
        for (;;) {
            long v = vmHWMkB(pid);
            if (v > peak)
                peak = v;
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        bench::report("host.peak_rss", double(peak) / 1024.0, "MB", "<=20");
    }
    std::system(("rm -rf '" + g_root + "'").c_str());
    return 0;
}
