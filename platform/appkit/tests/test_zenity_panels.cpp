// The zenity backend against a stand-in program: the person clicking in a
// dialog is the one thing a test cannot reach. The stand-in records the
// arguments it was given and answers as told.

#include "platform/appkit/PanelProvider.h"
#include "platform/core/Number.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

using Args = std::vector<std::string>;

// Each test gets its own directory holding a script named zenity, and environment variables carry
// data to it. The script logs its arguments, prints FAKE_ZENITY_OUT and exits with
// FAKE_ZENITY_STATUS. So answer() must come before the panel call and given() after it; each run
// overwrites the log, so given() shows the latest run alone.
class ZenityPanelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the real name over the XXXXXX, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/ferrule-zenity-XXXXXX";
        m_dir = mkdtemp(tmpl);
        m_log = m_dir + "/args";
        std::string program = m_dir + "/zenity";
        // Arguments are logged with a NUL after each, because one of them may hold a newline (the
        // separator option does) but none can hold a NUL. The temporary stream closes at the end
        // of this statement, before the script can be run.
        std::ofstream(program) << "#!/bin/sh\n"
                                  "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$FAKE_ZENITY_LOG\"\n"
                                  "printf '%s' \"$FAKE_ZENITY_OUT\"\n"
                                  "exit \"$FAKE_ZENITY_STATUS\"\n";
        ::chmod(program.c_str(), 0755);
        setenv("FERRULE_ZENITY", program.c_str(), 1);
        setenv("FAKE_ZENITY_LOG", m_log.c_str(), 1);
        m_panels = PanelProvider::named("zenity");
    }
    void TearDown() override
    {
        unsetenv("FERRULE_ZENITY");
        std::system(("rm -rf " + m_dir).c_str());
    }
    // What the dialog answers next: its output and exit status.
    void answer(const std::string& out, int status)
    {
        setenv("FAKE_ZENITY_OUT", out.c_str(), 1);
        setenv("FAKE_ZENITY_STATUS", std::to_string(status).c_str(), 1);
    }
    // Splits the log at its NUL bytes: "--title=Pick\0--list\0" gives two entries. An empty
    // argument stays as an empty string, and a log that was never written gives an empty list.
    Args given()
    {
        std::ifstream in(m_log);
        std::stringstream all;
        all << in.rdbuf();
        Args out;
        std::string s = all.str(), part;
        for (char c : s) {
            if (c == '\0')
                out.push_back(part), part.clear();
            else
                part.push_back(c);
        }
        return out;
    }

    std::string m_dir, m_log;
    std::unique_ptr<PanelProvider> m_panels;
};

} // namespace

// The cancel button and the extra button both exit with 1, so only the printed label tells 0 from
// -1. Any text changed by a shell, a format string or markup handling on its way would break the
// comparison of arguments.
TEST_F(ZenityPanelsTest, ButtonPanelsPassTheirTextsLiterallyAndReadTheButtonPressed)
{
    struct Case {
        const char* what;
        std::string out;
        int status;
        int expected;
    } cases[] = {
        { "default pressed", "", 0, 1 },
        { "alternate pressed", "", 1, 0 },
        { "other pressed", "Later", 1, -1 },
        { "dialog failed", "", 255, -2 },
    };
    for (const auto& c : cases) {
        answer(c.out, c.status);
        EXPECT_EQ(m_panels->runAlert(S("Delete <b>these</b>?"), S("50% of $HOME & `more`"), S("Delete"), S("Keep"), S("Later")), c.expected) << c.what;
        EXPECT_EQ(given(), (Args { "--title=Delete <b>these</b>?", "--question", "--no-markup", "--text=50% of $HOME & `more`", "--ok-label=Delete",
                               "--cancel-label=Keep", "--extra-button=Later" }))
            << c.what;
    }
    answer("", 0);
    // With empty labels the OK text is filled in and no cancel or extra button is passed. That is
    // why status 1 means -2 here and not 0 as in the alert above.
    EXPECT_EQ(m_panels->runInfo(S("Done"), S("All copied."), {}, {}, {}), 1);
    EXPECT_EQ(given(), (Args { "--title=Done", "--info", "--no-markup", "--text=All copied.", "--ok-label=OK" }));
    answer("", 1);
    EXPECT_EQ(m_panels->runInfo(S("Done"), S("All copied."), {}, {}, {}), -2) << "closed without a button to stand for";
}

TEST_F(ZenityPanelsTest, TextListAndFilePanelsReadWhatWasChosen)
{
    answer("Ada Lovelace", 0);
    auto typed = m_panels->runPrompt(S("Your name?"));
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->utf8(), "Ada Lovelace");
    EXPECT_EQ(given(), (Args { "--title=Your name?", "--entry", "--text=Your name?" }));
    answer("", 1);
    EXPECT_FALSE(m_panels->runPrompt(S("Your name?"))) << "cancelled";

    // The answer holds row indexes, not labels: "0\n2\n" becomes the Numbers 0 and 2, and the
    // final newline adds no third entry.
    answer("0\n2\n", 0);
    auto chosen = m_panels->runSelect(S("Pick"), Array::of({ S("a"), S("b"), S("c") }), true);
    ASSERT_TRUE(chosen);
    ASSERT_EQ(chosen->count(), 2u);
    EXPECT_EQ(cast<Number>(chosen->objectAtIndex(0))->intValue(), 0);
    EXPECT_EQ(cast<Number>(chosen->objectAtIndex(1))->intValue(), 2);
    // Each item goes out as an index and a label. The index column is hidden but is the one
    // printed, so two items with equal labels can still be told apart.
    EXPECT_EQ(given(), (Args { "--title=Pick", "--list", "--hide-header", "--column=#", "--column=Item", "--hide-column=1", "--print-column=1",
                           "--separator=\n", "--multiple", "0", "a", "1", "b", "2", "c" }));

    // Paths are split at newlines only, so the space in the second name survives, and the last
    // path needs no newline after it.
    answer("/d/x.txt\n/d/y y.txt", 0);
    auto opened = m_panels->runOpen(S("/d"), Array::of({ S("txt") }), false, true, true);
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->count(), 2u);
    EXPECT_EQ(opened->objectAtIndex(1)->descriptionUTF8(), "/d/y y.txt");
    EXPECT_EQ(given(), (Args { "--title=", "--file-selection", "--multiple", "--separator=\n", "--filename=/d/", "--file-filter=*.txt " }));

    answer("/d/f.txt", 0);
    auto saved = m_panels->runSave(S("/d"), S("f.txt"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->utf8(), "/d/f.txt");
    EXPECT_EQ(given(), (Args { "--title=", "--file-selection", "--save", "--confirm-overwrite", "--filename=/d/f.txt" }));
    answer("", 1);
    EXPECT_FALSE(m_panels->runSave(S("/d"), S("f.txt")));
}

// Cancelling panels ends the dialog that waits for a person. In a child of
// its own: cancelling lasts for the rest of the process.
TEST_F(ZenityPanelsTest, CancellingClosesTheDialogThatWaits)
{
    // exec replaces the shell, so the process started for the dialog is the sleeper itself, and a
    // signal sent to it leaves no separate sleep running.
    std::string slow = m_dir + "/slow-zenity";
    std::ofstream(slow) << "#!/bin/sh\nexec sleep 30\n";
    ::chmod(slow.c_str(), 0755);
    int result[2];
    ASSERT_EQ(pipe(result), 0);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        setenv("FERRULE_ZENITY", slow.c_str(), 1);
        auto panels = PanelProvider::named("zenity");
        // Zeroed flags leave out SA_RESTART, so a blocking call that the alarm interrupts returns
        // EINTR. cancelAll runs inside the signal handler here, which limits it to
        // async-signal-safe work.
        struct sigaction stop {};
        stop.sa_handler = [](int) { PanelProvider::cancelAll(); };
        sigaction(SIGALRM, &stop, nullptr); // not restarted
        alarm(1);
        std::string answer = panels->runPrompt(S("Name?")) ? "text" : "none";
        // _exit keeps the child from returning into the test runner, where it would run TearDown
        // and the remaining tests a second time.
        _exit(write(result[1], answer.data(), answer.size()) == ssize_t(answer.size()) ? 0 : 1);
    }
    // With this copy of the write end open, the read below could never see end of file if the
    // child died without writing.
    close(result[1]);
    char buf[16] = {};
    ssize_t n = read(result[0], buf, sizeof buf - 1);
    close(result[0]);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(std::string(buf, size_t(n > 0 ? n : 0)), "none");
    // Ten seconds lies between the alarm at one second and the sleeper's own end at thirty, so
    // passing means that cancelling ended the wait.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10);
}
