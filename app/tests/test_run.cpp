// ferrule run, end to end: real interpreters, real pasteboards, the host
// serving the script's calls, failures reported three ways.

#include "FerruleFixture.h"

#include "app/ServiceRecord.h"
#include "platform/io/UserDirectories.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/stat.h>
#include <utime.h>

namespace {

// Reads the text, declares the types again, then writes the upper-cased text to the same
// pasteboard. The input is read first and the result replaces it, so one pasteboard carries both.
// The text ends in a newline, which the exact comparison of the generated file below depends on.
const char* RubyUpper = R"(def runService(pbname)
  text = Pasteboard.readString(pbname, NSStringPboardType)
  Pasteboard.declareTypes(pbname, [NSStringPboardType])
  Pasteboard.writeString(pbname, NSStringPboardType, text.upcase)
end
)";

// Uses `pasteboard` and `NSStringPboardType` without importing them: the bootstrap lines put in
// front of the script in its generated file supply both, as the staleness test spells out.
const char* PythonUpper = R"(def runService(pbname):
    text = pasteboard.read_string(pbname, NSStringPboardType)
    pasteboard.declare_types(pbname, [NSStringPboardType])
    pasteboard.write_string(pbname, NSStringPboardType, text.upper())
)";

} // namespace

// Each test writes a small service, runs it through the real binary and judges it by exit status,
// the two output streams and the panels shown. A service that leaves its pasteboard alone gives
// its input back, so a changed result shows that the script really ran.
class RunTest : public FerruleTest {
protected:
    // The one generated file with that extension in the cache directory.
    std::string generatedFile(const std::string& extension)
    {
        std::string found;
        if (DIR* d = opendir(m_cache.c_str())) {
            while (auto* e = readdir(d)) {
                std::string name = e->d_name;
                // The dot is part of the match, so "rb" doesn't pick up a name like "xrb". With
                // several matches the last one readdir returns wins, which is why the test that
                // uses this keeps one script per language.
                if (name.size() > extension.size() && name.ends_with("." + extension))
                    found = m_cache + "/" + name;
            }
            closedir(d);
        }
        // Empty when the directory cannot be opened or nothing matches; the stat in the staleness
        // test then fails and ends that test.
        return found;
    }
};

TEST_F(RunTest, RubyAndPythonServicesTransformTheirInput)
{
    writeService("Text", "Upper.rb", RubyUpper);
    writeService("Text", "Shout.py", PythonUpper);
    // One service is named with its folder and one without, so both ways of finding a service are
    // covered.
    for (const char* service : { "Text/Upper", "Shout" }) {
        auto r = run({ service, "--input", "hello world" });
        EXPECT_EQ(r.status, 0) << service << ": " << r.err;
        // The script writes no newline; ferrule ends the printed result with one. Read back
        // through `pb read` below, the stored text has none.
        EXPECT_EQ(r.out, "HELLO WORLD\n") << service;
    }
    // A named pasteboard stays for the shell to read.
    auto r = run({ "Text/Upper", "--pasteboard", "kept", "--input", "abc" });
    ASSERT_EQ(r.status, 0) << r.err;
    // The script wrote under NSStringPboardType, and the shell reads the same data under its MIME
    // type.
    EXPECT_EQ(ferrule({ "pb", "read", "kept", "text/plain;charset=utf-8" }).out, "ABC");
}

TEST_F(RunTest, GeneratedFilesHaveTheBootstrapTextAndFollowTheStalenessRule)
{
    std::string rb = writeService("Text", "Upper.rb", RubyUpper);
    writeService("Text", "Shout.py", PythonUpper);

    // Nothing has been generated yet, so this run has to create the file and say so on standard
    // error.
    auto first = run({ "Text/Upper", "--input", "x" });
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.err.find("DEBUG: Ruby script file doesn't exist; creating it now."), std::string::npos) << first.err;
    // Compared whole, not searched: bootstrap, script text, then the call that starts it. The
    // script's own newline plus the one added here leave an empty line before the call.
    EXPECT_EQ(readFile(generatedFile("rb")), std::string("#!/usr/bin/ruby\n\nrequire 'rbFerrule'\n\n") + RubyUpper + "\nrunService($pbname)\n");

    auto py = run({ "Text/Shout", "--input", "x" });
    ASSERT_EQ(py.status, 0) << py.err;
    EXPECT_NE(py.err.find("DEBUG: Python script file doesn't exist; creating it now."), std::string::npos);
    EXPECT_EQ(readFile(generatedFile("py")),
        std::string("from frglobals import *\nimport finder\nimport panel\nimport pasteboard\nimport sys\n\n") + PythonUpper + "\nrunService(sys.argv[1])\n");

    // The service has not changed since the first run, so its generated file is reused and no
    // DEBUG line appears.
    auto second = run({ "Text/Upper", "--input", "x" });
    EXPECT_EQ(second.err.find("DEBUG:"), std::string::npos) << second.err;

    // The service changes later than its generated file: stale.
    struct stat st;
    // The generated file's own date is the base for the next step, so the test needs no sleep and
    // doesn't depend on the current time.
    ASSERT_EQ(stat(generatedFile("rb").c_str(), &st), 0);
    writeFile(rb, std::string(RubyUpper) + "# changed\n");
    // Rewriting the service could leave it with the same whole second as its generated file. Five
    // seconds past that file's date settles the order: generated at 100.4 gives st_mtime 100, and
    // the service is dated 105.
    struct utimbuf later { st.st_mtime + 5, st.st_mtime + 5 };
    utime(rb.c_str(), &later);
    auto third = run({ "Text/Upper", "--input", "x" });
    EXPECT_NE(third.err.find("DEBUG: Ruby script file is stale. Will recreate it."), std::string::npos) << third.err;
    // The message alone would not prove the rewrite; the added line must have reached the
    // generated file.
    EXPECT_NE(readFile(generatedFile("rb")).find("# changed"), std::string::npos);
}

// Each script has a generated file of its own, however it is named, and a
// script put in place by a rename or a link runs even when its date is old.
TEST_F(RunTest, EveryScriptRunsItsOwnCodeHoweverItIsNamedOrReplaced)
{
    // Builds a Ruby service whose only output is the given text, so the output tells which
    // script's code was run.
    auto says = [](const std::string& text) {
        return "def runService(pb)\n  Pasteboard.declareTypes(pb, [NSStringPboardType])\n  Pasteboard.writeString(pb, NSStringPboardType, '" + text
            + "')\nend\n";
    };
    // Puts both dates far in the past. AT_SYMLINK_NOFOLLOW dates a link itself and not the file it
    // points to, which the linked case at the end needs.
    auto age = [](const std::string& path) {
        struct timespec old[2] = { { 1577836800, 0 }, { 1577836800, 0 } }; // 2020-01-01
        utimensat(AT_FDCWD, path.c_str(), old, AT_SYMLINK_NOFOLLOW);
    };
    for (const char* folder : { "/p1", "/p2" }) {
        mkdir((m_root + folder).c_str(), 0700);
        // `folder + 1` skips the slash, so /p1/x.rb prints "p1" and /p2/x.rb prints "p2".
        writeFile(m_root + folder + "/x.rb", says(folder + 1));
    }
    // Only the second script is aged. If both x.rb files shared one generated file, the one made
    // for p1 would look newer than this script and the second run would print "p1".
    age(m_root + "/p2/x.rb");
    for (const char* folder : { "p1", "p2" }) {
        // The same relative name now means a different script in each round.
        m_workingDirectory = m_root + "/" + folder;
        auto r = ferrule({ "run", "x.rb" });
        EXPECT_EQ(r.out, std::string(folder) + "\n") << r.err;
    }
    m_workingDirectory.clear();

    std::string live = writeService("Swap", "Live.rb", says("first"));
    ASSERT_EQ(run({ "Swap/Live" }).out, "first\n");
    writeFile(m_root + "/draft.rb", says("second"));
    age(m_root + "/draft.rb");
    // A rename keeps the draft's old date, so the service is now older than the file generated
    // from "first". Comparing dates alone would run the old code again.
    ASSERT_EQ(rename((m_root + "/draft.rb").c_str(), live.c_str()), 0);
    EXPECT_EQ(run({ "Swap/Live" }).out, "second\n");

    writeFile(m_root + "/v1.rb", says("one"));
    writeFile(m_root + "/v2.rb", says("two"));
    age(m_root + "/v1.rb");
    age(m_root + "/v2.rb");
    std::string link = m_services + "/Swap/Linked.rb";
    ASSERT_EQ(symlink((m_root + "/v1.rb").c_str(), link.c_str()), 0);
    ASSERT_EQ(run({ "Swap/Linked" }).out, "one\n");
    unlink(link.c_str());
    ASSERT_EQ(symlink((m_root + "/v2.rb").c_str(), link.c_str()), 0);
    // The link and its target are now both older than the generated file. Only where the link
    // points has changed, and that must be enough to run the new script.
    age(link);
    EXPECT_EQ(run({ "Swap/Linked" }).out, "two\n");
}

TEST_F(RunTest, ANonZeroExitIsReportedThreeWays)
{
    writeService("Demo", "Broken.rb", "def runService(pbname)\n  exit 3\nend\n");
    auto r = run({ "Demo/Broken" });
    // The script's 3 appears in the messages; ferrule's own status is 1.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Ruby service failed with error: 3."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ERROR: Ruby subtask completed with error 3."), std::string::npos) << r.err;
    auto shown = panelsShown();
    // An assertion that ends the test, since the next line indexes the first panel.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(R"("title":"Ferrule Service Error","message":"Ruby service failed with error: 3.")"), std::string::npos) << shown[0];
}

TEST_F(RunTest, AServiceOverItsTimeLimitIsTerminatedEvenWhenItTrapsTheRequest)
{
    // The comment line sets a one-second limit, and the empty TERM handler keeps the polite
    // request from ending the script. With a sleep of 60 seconds, a run that ends within the bound
    // below can only have been cut short by force.
    writeService("Demo", "Slow.rb", "# @ferrule.timeout 1\ndef runService(pbname)\n  trap('TERM') { }\n  sleep 60\nend\n");
    auto r = run({ "Demo/Slow" }, 30);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("WARNING: Terminating ruby subtask due to timeout."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Ruby service failed due to timeout."), std::string::npos) << r.err;
    EXPECT_LT(r.seconds, 12.0); // 1 s limit + 1 s + the grace period before the kill
    auto shown = panelsShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(R"("title":"Ferrule Service Timeout","message":"Ruby service failed due to timeout.")"), std::string::npos) << shown[0];
}

TEST_F(RunTest, TheScriptReachesTheHostForPanels)
{
    writeService("Demo", "Ask.rb", R"(def runService(pbname)
  b = Panel.showInfo(nil, nil, nil, nil, nil)
  a = Panel.showAlert(nil, nil, "Yes", "No", nil)
  Pasteboard.declareTypes(pbname, [NSStringPboardType])
  Pasteboard.writeString(pbname, NSStringPboardType, "#{b} #{a}")
end
)");
    // Answers are used in the order of the calls: -1 goes to the info panel and 0 to the alert.
    // The script prints them in that order, so "-1 0" also shows that neither was swapped.
    panelAnswers({ R"({"button":-1})", R"({"button":0})" });
    auto r = run({ "Demo/Ask" });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "-1 0\n");
    auto shown = panelsShown();
    ASSERT_EQ(shown.size(), 2u);
    // A nil message arrives as the default text, while nil buttons stay null, so the host can tell
    // a missing button from a named one.
    EXPECT_NE(shown[0].find(R"("kind":"info","title":"Alert","message":"No Message","buttons":[null,null,null])"), std::string::npos) << shown[0];
    EXPECT_NE(shown[1].find(R"("kind":"alert","title":"Info","message":"No Message","buttons":["Yes","No",null])"), std::string::npos) << shown[1];
}

TEST_F(RunTest, ThePythonChildSeesOnlyPythonPath)
{
    // Prints the names of the variables the script itself sees, sorted so that the order is fixed.
    writeService("Demo", "Env.py", R"(import os
def runService(pbname):
    pasteboard.declare_types(pbname, [NSStringPboardType])
    pasteboard.write_string(pbname, NSStringPboardType, ",".join(sorted(os.environ.keys())))
)");
    // A private runtime folder, as in every test here, is passed on: the
    // child would not find it by itself.
    auto r = run({ "Demo/Env" });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(m_root + "/python-env"), "FERRULE_RUNTIME_DIR,PYTHONPATH\n"); // what the context gave the interpreter
    // Searched and not compared: Python can add variables of its own at start, such as LC_CTYPE,
    // so the exact list is checked in the file above instead.
    EXPECT_NE(r.out.find("PYTHONPATH"), std::string::npos);

    // The folder a child finds without help is not.
    m_env["FERRULE_RUNTIME_DIR"] = platform::UserDirectories::runtimeDirectoryWithoutEnvironment();
    // The setting now names the folder a child would choose anyway, so passing it on would tell
    // the child nothing.
    r = run({ "Demo/Env" });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(m_root + "/python-env"), "PYTHONPATH\n");
}

// A program the host starts for the script keeps none of ferrule's output:
// whoever reads it sees the end when ferrule ends.
TEST_F(RunTest, AProgramTheHostStartsDoesNotHoldFerrulesOutput)
{
    std::string sleeper = m_root + "/bin/sleeper", pidFile = m_root + "/sleeper.pid";
    // The shell writes its own pid and then becomes `sleep` through exec, so the pid in the file
    // is that of the program to kill at the end.
    writeFile(sleeper, "#!/bin/sh\necho $$ > '" + pidFile + "'\nexec sleep 30\n");
    chmod(sleeper.c_str(), 0755);
    writeService("Apps", "Start.rb", "def runService(pb)\n  Finder.launchApplication('" + sleeper + "')\nend\n");
    auto r = run({ "Apps/Start" });
    EXPECT_EQ(r.status, 0) << r.err;
    // The bound lies under the sleeper's 30 seconds. Had the sleeper inherited ferrule's output,
    // reading to the end would have taken those 30 seconds.
    EXPECT_LT(r.seconds, 20) << "ferrule's output stayed open while the program ran";
    // The program may still be starting when ferrule has ended; this gives it up to 100 × 20 ms,
    // or 2 seconds, to write its pid.
    for (int i = 0; i < 100 && readFile(pidFile).empty(); ++i)
        usleep(20000);
    // The check matters: an empty file gives 0, and kill(0, SIGKILL) would hit the test's own
    // process group.
    if (int pid = std::atoi(readFile(pidFile).c_str()); pid > 0)
        kill(pid, SIGKILL);
}

// While the host shows a panel, the script's other threads go on.
TEST_F(RunTest, ScriptThreadsRunWhileAPanelIsUp)
{
    std::string zenity = m_root + "/bin/slow-zenity";
    // Stands in for the panel program and holds the panel open for 1.5 seconds, the time in which
    // the script's other thread has to make progress.
    writeFile(zenity, "#!/bin/sh\nsleep 1.5\necho answer\n");
    chmod(zenity.c_str(), 0755);
    m_env["FERRULE_PANELS"] = "zenity";
    m_env["FERRULE_ZENITY"] = zenity;
    // At one tick per 0.05 s, about 30 fit into the 1.5 s the panel is up. Asking for more than 10
    // leaves room for a slow machine, while a thread stopped by the call stays well below that.
    writeService("Threads", "Ruby.rb", R"(def runService(pb)
  ticks = 0
  ticker = Thread.new { loop { sleep 0.05; ticks += 1 } }
  answer = Panel.showPrompt("wait")
  ticker.kill
  Pasteboard.declareTypes(pb, [NSStringPboardType])
  Pasteboard.writeString(pb, NSStringPboardType, "#{answer} #{ticks > 10 ? 'ran' : "stopped at #{ticks}"}")
end
)");
    // The count sits in a list so that the inner function can change it without rebinding a name.
    // done.wait is both the pause and the stop signal, and the join makes the count final before
    // it is read.
    writeService("Threads", "Python.py", R"(import threading, time
def runService(pb):
    ticks = [0]
    done = threading.Event()
    def tick():
        while not done.wait(0.05):
            ticks[0] += 1
    ticker = threading.Thread(target=tick)
    ticker.start()
    answer = panel.show_prompt("wait")
    done.set()
    ticker.join()
    pasteboard.declare_types(pb, [NSStringPboardType])
    pasteboard.write_string(pb, NSStringPboardType, answer + (" ran" if ticks[0] > 10 else " stopped at %d" % ticks[0]))
)");
    for (const char* service : { "Threads/Ruby", "Threads/Python" }) {
        auto r = run({ service });
        EXPECT_EQ(r.out, "answer ran\n") << service << ": " << r.err;
    }
}

// Without a wrapper that sets anything, python works in its host's runtime folder.
TEST_F(RunTest, APythonServiceFindsItsHostsPasteboardWithoutHelp)
{
    // Names the real interpreter directly, so whatever the child needs to reach the private
    // runtime folder has to come from ferrule itself.
    setDefault("PYContext:Interpreter", "/usr/bin/python3");
    writeService("Text", "Shout.py", PythonUpper);
    auto r = run({ "Text/Shout", "--input", "quiet" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "QUIET\n") << r.err;
}

TEST_F(RunTest, AnInterpreterThatCannotStartIsAClearError)
{
    writeService("Text", "Upper.rb", RubyUpper);
    // A searchable directory passes the executable-file test but cannot run.
    setDefault("RBContext:Interpreter", m_root);
    auto r = run({ "Text/Upper", "--input", "x" });
    EXPECT_EQ(r.status, 1);
    // The INFO line shows that the directory was accepted as an interpreter, so the error below
    // comes from the failed start and not from the earlier check.
    EXPECT_NE(r.err.find("INFO: Loading custom interpreter (" + m_root + ")."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cannot start the interpreter for Text/Upper"), std::string::npos) << r.err;

    // A fresh service: a generated file keeps the "#!" line it was written
    // with, and ruby refuses a file whose "#!" line names no ruby.
    writeService("Text", "Upper2.rb", RubyUpper);
    // Here the path fails the check itself, so ferrule warns, falls back to the default
    // interpreter and the run succeeds.
    setDefault("RBContext:Interpreter", m_root + "/missing");
    r = run({ "Text/Upper2", "--input", "x" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Warning: Unable to use custom interpreter (" + m_root + "/missing) because it cannot be found or is not a valid executable. "
                         "Reverting to the default interpreter (/usr/bin/ruby)."),
        std::string::npos)
        << r.err;
}

TEST_F(RunTest, AnEmptyScriptFailsOnTheMissingRunService)
{
    // Only the bootstrap is left in the generated file, and its closing call names a method nobody
    // defined. Ruby ends with status 1 on that uncaught error.
    writeService("Demo", "Empty.rb", "");
    auto r = run({ "Demo/Empty" });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Ruby service failed with error: 1."), std::string::npos) << r.err;
}

// Settings count only where a comment begins with them.
TEST(ServiceMetadata, OnlyACommentThatBeginsWithTheSettingCounts)
{
    // The expected values after parsing. 30 and "" are also what the loop starts with, so a row
    // holding them means the line was ignored. Closing marks are dropped only when they belong to
    // the comment: `" ... Quoted "` gives Quoted, but `# ... Say "Hi"` keeps its last quote.
    struct Case {
        const char* script;
        int timeout;
        const char* label;
    } cases[] = {
        { "# @ferrule.timeout 5\n", 5, "" },
        { "  ## @ferrule.label Word Count\n", 30, "Word Count" },
        { "-- @ferrule.timeout 7\n", 7, "" },
        { "/* @ferrule.label Boxed */\n", 30, "Boxed" },
        { "(* @ferrule.label Round *)\n", 30, "Round" },
        { "\" @ferrule.label Quoted \"\n", 30, "Quoted" },
        { "# @ferrule.label Say \"Hi\"\n", 30, "Say \"Hi\"" },
        { "# Written by bob@ferrule.example.org\n", 30, "" },
        { "URL = 'http://example.org/@ferrule.timeout'\n", 30, "" },
        { "print('@ferrule.timeout 1')\n", 30, "" },
    };
    for (const auto& c : cases) {
        int timeout = 30;
        std::string label;
        // A line without a setting is no error: the returned message is empty for every row.
        EXPECT_EQ(app::parseServiceMetadata(c.script, timeout, label), "") << c.script;
        EXPECT_EQ(timeout, c.timeout) << c.script;
        EXPECT_EQ(label, c.label) << c.script;
    }
}

// Runs ferrule as a background child, so that a test can send it signals and see how it ended.
// script() and startRun() work through m_marker: the service writes its pid there and startRun
// polls for it. A service not built with script() would make startRun wait its full time.
class StopTest : public RunTest {
protected:
    // Starts ferrule run in the background, output to files; waits until
    // the script has written its pid to `m_marker`.
    pid_t startRun(const std::string& service, const std::vector<std::string>& extra = {}, int ignored = 0)
    {
        std::vector<std::string> args = { std::string(FERRULE_BINARY_DIR) + "/bin/ferrule", "--services", m_services, "run", service };
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<std::string> env;
        for (auto& [k, v] : m_env)
            env.push_back(k + "=" + v);
        pid_t pid = fork();
        if (pid == 0) {
            // Both streams go to one file, so a test finds the result and the messages together in
            // m_root/out.
            int out = open((m_root + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(out, 2);
            // An ignored signal stays ignored across execve, unlike a handler, so ferrule starts
            // just as it would under nohup.
            if (ignored)
                signal(ignored, SIG_IGN);
            std::vector<char*> argv, envp;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            for (auto& e : env)
                envp.push_back(e.data());
            envp.push_back(nullptr);
            execve(argv[0], argv.data(), envp.data());
            // Reached only if execve failed. _exit keeps the forked copy from going on with the
            // tests or running the parent's exit handlers.
            _exit(127);
        }
        // Up to 200 × 50 ms, or 10 seconds. The pid is returned even if the marker is still empty,
        // so callers check the marker themselves, and it must be empty before the start.
        for (int i = 0; i < 200 && readFile(m_marker).empty(); ++i)
            usleep(50000);
        return pid;
    }
    // Waits at most maxSeconds for the run to end; its wait status, or -1.
    int waitFor(pid_t pid, double maxSeconds)
    {
        // Twenty polls a second: a limit of 10 seconds gives 200 rounds of 50 ms.
        for (int i = 0; i < int(maxSeconds * 20); ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
                return status;
            usleep(50000);
        }
        // Out of time: the process is killed and reaped, so none is left behind for later tests.
        // Callers must rule out -1 before they use the wait-status macros.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    // Signal 0 is never delivered; kill only checks that the process exists. One that has ended
    // but has not been reaped still counts as alive.
    bool alive(pid_t pid) { return kill(pid, 0) == 0; }
    // ferrule in this test's world, as a shell command.
    std::string shellCommand()
    {
        // `env -i` drops the caller's environment, so the command sees just what m_env holds.
        // Callers append the arguments.
        std::string command = "env -i";
        for (auto& [k, v] : m_env)
            command += " " + shellQuote(k + "=" + v);
        return command + " " + shellQuote(std::string(FERRULE_BINARY_DIR) + "/bin/ferrule");
    }
    void SetUp() override
    {
        RunTest::SetUp();
        m_marker = m_root + "/marker";
    }
    std::string script(const std::string& body)
    {
        // `end` follows the body directly, so a body has to finish with a newline. The pid is
        // written before the body runs, which makes a filled marker mean that the service is
        // running.
        return "def runService(pb)\n  File.write('" + m_marker + "', Process.pid.to_s)\n" + body + "end\n";
    }
    std::string m_marker;
};

// Stopped from outside, ferrule stops the service, removes its pasteboard
// and ends by the same signal.
TEST_F(StopTest, AStoppedRunEndsItsServiceAndRemovesItsPasteboard)
{
    writeService("Stop", "Sleepy.rb", script("  sleep 60\n"));
    // Sleepy ends at the first request; Stubborn ignores it and has to be killed.
    writeService("Stop", "Stubborn.rb", script("  trap('TERM') { }\n  sleep 60\n"));
    for (const char* service : { "Stop/Sleepy", "Stop/Stubborn" }) {
        // Without this the second round would find the first service's pid and not wait for its
        // own.
        writeFile(m_marker, "");
        pid_t pid = startRun(service, { "--input", "secret" });
        pid_t child = std::atoi(readFile(m_marker).c_str());
        ASSERT_GT(child, 0) << service << ": the service did not start: " << readFile(m_root + "/out");
        kill(pid, SIGTERM);
        int status = waitFor(pid, 10);
        // Ending by the signal itself, not by an exit code, lets the caller see why the run
        // stopped.
        EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << service << ": " << status;
        EXPECT_NE(readFile(m_root + "/out").find("stopped by"), std::string::npos) << readFile(m_root + "/out");
        EXPECT_FALSE(alive(child)) << service;
        EXPECT_EQ(ferrule({ "pb", "list" }).out, "") << service;
    }
}

// A signal ignored from the start (nohup) stays ignored.
TEST_F(StopTest, ASignalIgnoredFromTheStartStaysIgnored)
{
    // The second of sleep leaves time for the SIGHUP to arrive while the service is still running.
    writeService("Stop", "Short.rb", script("  sleep 1\n"));
    pid_t pid = startRun("Stop/Short", { "--input", "kept" }, SIGHUP);
    ASSERT_GT(std::atoi(readFile(m_marker).c_str()), 0) << readFile(m_root + "/out");
    kill(pid, SIGHUP);
    int status = waitFor(pid, 20);
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << readFile(m_root + "/out");
    EXPECT_NE(readFile(m_root + "/out").find("kept"), std::string::npos) << readFile(m_root + "/out");
}

// A reader that goes away, or a full disk, is an error, and the pasteboard
// is gone all the same.
TEST_F(StopTest, AResultThatCannotBeWrittenIsAFailure)
{
    writeService("Out", "Echo.rb", "def runService(pb)\nend\n");
    // Every write to /dev/full fails as on a full disk, while the messages go to a file of their
    // own. ferrule is the last command, so its status becomes the shell's.
    int status = std::system(("cd / && " + shellCommand() + " --services '" + m_services + "' run Out/Echo --input hello > /dev/full 2>" + m_root + "/err").c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(readFile(m_root + "/err").find("cannot write the result"), std::string::npos) << readFile(m_root + "/err");
    // 1 MiB is far more than a pipe holds, so ferrule is still writing when `head` leaves after
    // one byte. The pipeline's status belongs to `head`, so the empty pasteboard list is what gets
    // checked.
    std::string big(1 << 20, 'x');
    writeFile(m_root + "/big", big);
    std::system((shellCommand() + " --services '" + m_services + "' run Out/Echo --input-file " + m_root + "/big 2>/dev/null | head -c 1 >/dev/null").c_str());
    EXPECT_EQ(ferrule({ "pb", "list" }).out, "");
}

// A service dated in the future is stale at every run; runs at the same
// time each find a whole generated file.
TEST_F(StopTest, RunsAtTheSameTimeOfAStaleServiceAllSucceed)
{
    std::string path = writeService("Busy", "Future.rb", "def runService(pb)\n  Pasteboard.declareTypes(pb, [NSStringPboardType])\n  Pasteboard.writeString(pb, NSStringPboardType, 'ok')\nend\n");
    // One day ahead, so a newly generated file is still older than the service and all 24 runs
    // below rewrite it.
    struct timespec future[2] = { { time(nullptr) + 86400, 0 }, { time(nullptr) + 86400, 0 } };
    utimensat(AT_FDCWD, path.c_str(), future, 0);
    // `$i` is left for the shell to fill in, giving each run its own output file; `wait` holds
    // std::system until all have ended.
    std::string command = "for i in $(seq 24); do " + shellCommand() + " --services '" + m_services + "' run Busy/Future > " + m_root
        + "/out.$i 2>&1 & done; wait";
    std::system(command.c_str());
    for (int i = 1; i <= 24; ++i) {
        std::string out = readFile(m_root + "/out." + std::to_string(i));
        // Standard error comes first in the same file, so the result must be its last line, on a
        // line of its own.
        EXPECT_TRUE(out.ends_with("\nok\n") && out.find("failed") == std::string::npos) << out;
    }
}

// Input from a stream named as a file: a pipe from a command, standard input.
TEST_F(StopTest, AnInputFileMayBeAPipe)
{
    writeService("Out", "Echo.rb", "def runService(pb)\nend\n");
    std::string base = shellCommand() + " --services '" + m_services + "' run Out/Echo";
    // std::system uses sh, which need not know `<(...)`, so bash is called by name. Such an input
    // is a pipe, whose size cannot be known before it is read to the end.
    std::system(("bash -c \"" + base + " --input-file <(printf piped) > " + m_root + "/piped 2>/dev/null\"").c_str());
    EXPECT_EQ(readFile(m_root + "/piped"), "piped\n");
    std::system(("printf stdin | " + base + " --input-file /dev/stdin > " + m_root + "/stdin 2>/dev/null").c_str());
    EXPECT_EQ(readFile(m_root + "/stdin"), "stdin\n");
}
