/*
 * Builds a throwaway folder for each test and runs the ferrule binary in it as a child process,
 * with an environment made from scratch. SetUp makes the folders and fills m_env, and ferrule()
 * turns that map, as it stands at the call, into the child's whole environment; a test steers the
 * command by changing files, defaults or m_env beforehand. Output, exit status and time come back
 * in a RunResult. The order in SetUp matters: it ends by running ferrule itself to store a
 * setting, which needs the folders and m_env to be ready.
 */
#include "FerruleFixture.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Inside single quotes the shell takes each character as it stands except the quote itself, which
// closes the string, is added escaped and opens it again: it's becomes 'it'\''s'.
std::string shellQuote(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

void FerruleTest::SetUp()
{
    char tmpl[] = "/tmp/ferrule-test-XXXXXX";
    m_root = mkdtemp(tmpl);
    m_services = m_root + "/services";
    m_cache = m_root + "/cache/ferrule";
    for (const char* d : { "/home", "/data", "/cache", "/config", "/run", "/services", "/bin" })
        mkdir((m_root + d).c_str(), 0700);
    m_env = {
        { "PATH", "/usr/local/bin:/usr/bin:/bin" },
        { "HOME", m_root + "/home" },
        { "XDG_DATA_HOME", m_root + "/data" },
        { "XDG_CACHE_HOME", m_root + "/cache" },
        { "XDG_CONFIG_HOME", m_root + "/config" },
        { "FERRULE_RUNTIME_DIR", m_root + "/run" },
        { "FERRULE_DEFAULTS", m_root + "/config/defaults.plist" },
        { "FERRULE_PANELS", "scripted" },
        { "FERRULE_PANEL_ANSWERS", m_root + "/answers" },
        { "FERRULE_PANEL_RECORD", m_root + "/panels" },
    };
    // A sanitizer run that preloads its runtime into the interpreters hands
    // that on to the children, and the wrapper below to python.
    for (const char* k : { "LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS" })
        if (const char* v = std::getenv(k))
            m_env[k] = v;
    writeFile(m_root + "/answers", "");
    // A Python child gets PYTHONPATH alone; this wrapper notes the names it
    // was given (in python-env) and gives it back the private world before
    // it starts python. It is perl, which adds nothing to an environment.
    std::string wrapper = m_root + "/bin/python";
    // The names are noted before the assignments that follow, so python-env shows only what the
    // child was given. exec comes back only when it fails, which is when die runs.
    std::string text = "#!/usr/bin/perl\n"
                       "open(my $f, '>', " + shellQuote(m_root + "/python-env") + "); print $f join(',', sort keys %ENV), \"\\n\"; close $f;\n";
    for (const char* k : { "HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "FERRULE_RUNTIME_DIR", "FERRULE_DEFAULTS" })
        text += std::string("$ENV{") + k + "} = " + shellQuote(m_env[k]) + ";\n";
    for (const char* k : { "LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS" })
        if (m_env.count(k))
            text += std::string("$ENV{") + k + "} = " + shellQuote(m_env[k]) + ";\n";
    text += "exec('/usr/bin/python3', @ARGV) or die \"cannot run python: $!\\n\";\n";
    writeFile(wrapper, text);
    chmod(wrapper.c_str(), 0755);
    setDefault("PYContext:Interpreter", wrapper);
}

void FerruleTest::TearDown()
{
    if (!HasFailure())
        std::system(("rm -rf " + shellQuote(m_root)).c_str());
    else
        std::fprintf(stderr, "kept %s for a look\n", m_root.c_str());
}

RunResult FerruleTest::ferrule(const std::vector<std::string>& args, const std::string& input, double maxSeconds)
{
    RunResult r;
    int in[2], out[2], err[2];
    // These ends are close-on-exec, while the copies dup2 makes on 0, 1 and 2 are not. Without the
    // flag the child would hold the writing end of its own stdin and see no end of input.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
        return r;
    std::string exe = std::string(FERRULE_BINARY_DIR) + "/bin/ferrule";
    std::vector<std::string> envStrings;
    for (auto& [k, v] : m_env)
        envStrings.push_back(k + "=" + v);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // A process group of its own lets kill(-pid) below reach the processes ferrule starts as
        // well.
        setpgid(0, 0);
        if (!m_workingDirectory.empty() && chdir(m_workingDirectory.c_str()) != 0)
            _exit(126);
        std::vector<char*> argv { const_cast<char*>(exe.c_str()) };
        for (auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : envStrings)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        execve(exe.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // The parent's copies of the child's ends must go, or the reads below would not see the end of
    // the output.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) { }
    close(in[1]);
    pollfd fds[2] = { { out[0], POLLIN, 0 }, { err[0], POLLIN, 0 } };
    int open = 2;
    while (open > 0) {
        double left = maxSeconds - std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (left <= 0) {
            kill(-pid, SIGKILL);
            ADD_FAILURE() << "ferrule did not end within " << maxSeconds << " s";
            break;
        }
        // Adding 1 rounds the wait up: with 0.4 ms left the cast gives 0 and poll would spin,
        // where 1 waits a millisecond. A timeout goes back to the deadline check.
        if (poll(fds, 2, int(left * 1000) + 1) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            // A closed pipe may report POLLHUP alone; read then gives 0, which counts the stream
            // as ended. poll skips an entry whose fd is -1.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buf[65536];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? r.out : r.err).append(buf, size_t(n));
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0)
            close(f.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed at the deadline gives 128 + 9 = 137.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
}

RunResult FerruleTest::run(const std::vector<std::string>& args, double maxSeconds)
{
    std::vector<std::string> full { "--services", m_services, "run" };
    full.insert(full.end(), args.begin(), args.end());
    return ferrule(full, {}, maxSeconds);
}

std::string FerruleTest::writeService(const std::string& group, const std::string& file, const std::string& text)
{
    mkdir((m_services + "/" + group).c_str(), 0700);
    std::string path = m_services + "/" + group + "/" + file;
    writeFile(path, text);
    return path;
}

void FerruleTest::writeFile(const std::string& path, const std::string& text)
{
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before a child reads it.
    std::ofstream(path, std::ios::binary) << text;
}

std::string FerruleTest::readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // A file that cannot be opened reads as empty text, so panelsShown() gives an empty list when
    // no panel was recorded.
    s << in.rdbuf();
    return s.str();
}

void FerruleTest::setDefault(const std::string& key, const std::string& value)
{
    auto r = ferrule({ "defaults", "write", key, value });
    ASSERT_EQ(r.status, 0) << r.err;
}

void FerruleTest::panelAnswers(const std::vector<std::string>& lines)
{
    std::string text;
    for (auto& l : lines)
        text += l + "\n";
    writeFile(m_root + "/answers", text);
}

std::vector<std::string> FerruleTest::panelsShown()
{
    std::vector<std::string> out;
    std::istringstream in(readFile(m_root + "/panels"));
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}
