// The terminal backend, on a real pseudo-terminal: each case runs the panels
// in a child whose controlling terminal is the pty, types its answers on the
// master side and checks what the panels answered and what they showed.

#include "platform/appkit/PanelProvider.h"
#include "platform/core/Number.h"

#include <chrono>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

// A panel's answer as text: none, a number, "text" or [a, b].
std::string describe(const Ref<Object>& v)
{
    // Must come first: it makes a cancelled panel readable as "none", distinct from an empty
    // string, which is shown as a pair of quotes.
    if (!v)
        return "none";
    if (auto n = cast<Number>(v))
        return std::to_string(n->intValue());
    if (auto s = cast<String>(v))
        return "\"" + s->utf8() + "\"";
    if (auto a = cast<Array>(v)) {
        std::string out = "[";
        // Elements go through the same function, so strings inside a list are quoted too and the
        // text "1" cannot be confused with the number 1.
        for (size_t i = 0; i < a->count(); ++i)
            out += (i ? ", " : "") + describe(a->objectAtIndex(i));
        return out + "]";
    }
    return v->descriptionUTF8();
}

// The answer travels through a pipe of its own and not over the terminal, so what the panels
// display or echo cannot mix with it.
struct Session {
    std::string answer;     // what the child's panels answered
    std::string transcript; // what the terminal showed, echo included
    bool ended = false;     // within the time limit
};

// The terminal turns this character into an end of input when it stands at the start of a line;
// the panel never receives it as text.
constexpr char EndOfInput = '\x04'; // ^D

// Runs `panels` in a child on a new pseudo-terminal, with `typed` as what
// the person types. The child is killed when it has not ended in time.
Session onTerminal(const std::function<std::string(PanelProvider&)>& panels, const std::string& typed, double maxSeconds = 5)
{
    Session s;
    int result[2];
    if (pipe(result) != 0) {
        ADD_FAILURE() << "pipe";
        return s;
    }
    int master = -1;
    // forkpty makes the child the leader of a new session with the new terminal as its controlling
    // one. That is why /dev/tty, opened by the panels in the child, leads to this pty and not to
    // the terminal that runs the tests.
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) {
        ADD_FAILURE() << "forkpty";
        return s;
    }
    if (pid == 0) {
        close(result[0]);
        auto provider = PanelProvider::named("terminal");
        std::string answer = panels(*provider);
        ssize_t n = write(result[1], answer.data(), answer.size());
        // _exit leaves without the exit handlers and the buffered output that the child copied
        // from the test program, which would otherwise run or appear twice.
        _exit(n == ssize_t(answer.size()) ? 0 : 1);
    }
    // With the child's copy as the only write end left, the result pipe reports its end when the
    // child exits.
    close(result[1]);
    // Canonical mode keeps typed lines apart, so they may all be typed ahead.
    if (write(master, typed.data(), typed.size()) != ssize_t(typed.size()))
        ADD_FAILURE() << "cannot type on the terminal";

    // One point in time limits both loops below, so reading and reaping together get maxSeconds
    // and not that much each.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
    // Entry 0 is the terminal and entry 1 the result. poll ignores negative descriptors, so -1
    // marks a stream that has ended while the other is still read.
    pollfd fds[2] = { { master, POLLIN, 0 }, { result[0], POLLIN, 0 } };
    while (fds[1].fd >= 0 || fds[0].fd >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        // A timeout or an interrupted wait goes back to the deadline check, where the remaining
        // time is worked out afresh.
        if (poll(fds, 2, int(left)) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            // A hang-up is handled like data because unread output may still be waiting; read
            // decides whether the stream has really ended.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                // The master answers EIO once the child and its terminal are gone.
                fds[i].fd = -1;
                continue;
            }
            (i == 0 ? s.transcript : s.answer).append(buf, size_t(n));
        }
        // Everything the child shows is out once its result is in and it ended.
        if (fds[1].fd < 0 && waitpid(pid, nullptr, WNOHANG) == pid) {
            // The child has been collected here, so the loop after this one must not wait for it
            // again.
            pid = -1;
            s.ended = true;
            char buf[4096];
            ssize_t n;
            // Takes what is still in the terminal without waiting for more. If the terminal had
            // already ended, its entry is -1 and poll returns 0 at once.
            while (poll(&fds[0], 1, 0) > 0 && (n = read(master, buf, sizeof buf)) > 0)
                s.transcript.append(buf, size_t(n));
            break;
        }
    }
    // Its streams may close a moment before it can be reaped.
    while (pid > 0 && !s.ended) {
        // Reached with a live pid when both streams closed first or the time ran out. The check
        // does not block, so a hanging child cannot hold up the test.
        s.ended = waitpid(pid, nullptr, WNOHANG) == pid;
        if (s.ended)
            break;
        // The killed child is still reaped, and ended stays false, which is how a test learns that
        // a panel was left waiting.
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            break;
        }
        usleep(1000);
    }
    close(master);
    close(result[0]);
    return s;
}

// A null pointer becomes a null reference, which stands for a button that is not there; an empty
// label would be something else.
Ref<String> text(const char* s) { return s ? S(s) : Ref<String>(); }

} // namespace

TEST(TerminalPanels, AlertButtonsAnswerOneZeroMinusOneAndEndOfInputCancels)
{
    // In the row with several lines typed, 3 has no button, 9 is out of range and "x" reads as 0,
    // so the question returns three times before 2 is accepted.
    struct Case {
        const char* alternate;
        const char* other;
        std::string typed;
        int expected;
    } cases[] = {
        { nullptr, nullptr, "\n", AlertDefaultReturn },
        { "No", "Later", "1\n", AlertDefaultReturn },
        { "No", "Later", "2\n", AlertAlternateReturn },
        { "No", "Later", "3\n", AlertOtherReturn },
        { "No", nullptr, "3\n9\nx\n2\n", AlertAlternateReturn }, // asks again until a shown button is chosen
        { "No", "Later", std::string(1, EndOfInput), AlertErrorReturn },
    };
    for (auto& c : cases) {
        // Every case has a child and terminal of its own, so lines that one case leaves unread
        // cannot answer the next.
        auto s = onTerminal(
            [&](PanelProvider& p) {
                return describe(Number::withInt(p.runAlert(S("Really?"), S("Delete 3 files"), S("Yes"), text(c.alternate), text(c.other))));
            },
            c.typed);
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(s.ended) << s.transcript;
        EXPECT_EQ(s.answer, std::to_string(c.expected)) << s.transcript;
        EXPECT_NE(s.transcript.find("== Really? =="), std::string::npos) << s.transcript;
        EXPECT_NE(s.transcript.find("Delete 3 files"), std::string::npos) << s.transcript;
        EXPECT_NE(s.transcript.find("[1] Yes"), std::string::npos) << s.transcript;
        // The bracketed number must appear exactly when the button was given. The echo of a typed
        // "2" has no brackets and so cannot satisfy the search.
        EXPECT_EQ(s.transcript.find("[2]") != std::string::npos, c.alternate != nullptr) << s.transcript;
        EXPECT_EQ(s.transcript.find("[3]") != std::string::npos, c.other != nullptr) << s.transcript;
    }
    // The texts are shown literally, never as a format.
    auto s = onTerminal([](PanelProvider& p) { return describe(Number::withInt(p.runInfo(S("100%s done"), S("%d%n%@")))); }, "\n");
    ASSERT_TRUE(s.ended);
    EXPECT_EQ(s.answer, "1");
    // Had the texts been used as formats, the percent signs would have been replaced or would have
    // read arguments that do not exist.
    EXPECT_NE(s.transcript.find("== 100%s done =="), std::string::npos) << s.transcript;
    EXPECT_NE(s.transcript.find("%d%n%@"), std::string::npos) << s.transcript;
    EXPECT_NE(s.transcript.find("[1] OK"), std::string::npos) << s.transcript;
}

TEST(TerminalPanels, PromptSelectOpenAndSaveAnswerWhatWasTyped)
{
    auto prompt = [](PanelProvider& p) { return describe(p.runPrompt(S("Your name"))); };
    auto items = Array::of({ S("apple"), S("banana"), S("cherry") });
    // The last argument chooses the form of the answer: false gives the chosen items themselves,
    // true in the next line their indices from 0.
    auto select = [&](PanelProvider& p) { return describe(p.runSelect(S("Fruit"), items, false)); };
    auto selectIndices = [&](PanelProvider& p) { return describe(p.runSelect(S("Fruit"), items, true)); };
    auto save = [](PanelProvider& p) { return describe(p.runSave(S("/tmp/reports"), S("report.txt"))); };
    // This differs from openMany only in the last argument, which allows several paths; a single
    // path still comes back as a list of one.
    auto openOne = [](PanelProvider& p) { return describe(p.runOpen(S("/tmp/reports"), nullptr, false, true, false)); };
    auto openMany = [](PanelProvider& p) { return describe(p.runOpen(S("/tmp/reports"), nullptr, false, true, true)); };
    // In the indices row, "2 9 x 0 1" gives [1, 0]: 2 and 1 become indices, 9 is past the end, "x"
    // is no number and 0 is below the first item. In the "open one" row the second typed line
    // stays unread, because one path completes the panel.
    struct Case {
        const char* what;
        std::function<std::string(PanelProvider&)> panels;
        std::string typed;
        std::string expected;
        std::string shown;
    } cases[] = {
        { "prompt", prompt, "Ada Lovelace\n", "\"Ada Lovelace\"", "== Your name ==" },
        { "empty prompt", prompt, "\n", "\"\"", "> " },
        { "prompt at end of input", prompt, std::string(1, EndOfInput), "none", "== Your name ==" },
        { "select items", select, "3 1\n", "[\"cherry\", \"apple\"]", "[2] banana" },
        { "select indices", selectIndices, "2 9 x 0 1\n", "[1, 0]", "[3] cherry" },
        { "select nothing", select, "\n", "none", "empty to cancel" },
        { "select at end of input", select, std::string(1, EndOfInput), "none", "== Fruit ==" },
        { "save with the default name", save, "\n", "\"/tmp/reports/report.txt\"", "Save as [report.txt]: " },
        { "save with another name", save, "other.txt\n", "\"/tmp/reports/other.txt\"", "(in /tmp/reports)" },
        { "save to an absolute path", save, "/var/tmp/x.txt\n", "\"/var/tmp/x.txt\"", "Save as" },
        { "save at end of input", save, std::string(1, EndOfInput), "none", "Save as" },
        { "open one", openOne, "a.txt\nb.txt\n", "[\"/tmp/reports/a.txt\"]", "Path (empty to cancel): " },
        { "open several", openMany, "a.txt\n/etc/hosts\n\n", "[\"/tmp/reports/a.txt\", \"/etc/hosts\"]", "one a line" },
        { "open nothing", openOne, "\n", "none", "Path" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = onTerminal(c.panels, c.typed);
        ASSERT_TRUE(s.ended) << s.transcript;
        EXPECT_EQ(s.answer, c.expected) << s.transcript;
        // Some answers are alike, such as "none" for several kinds, so the transcript is checked
        // as well to show that the expected question was asked.
        EXPECT_NE(s.transcript.find(c.shown), std::string::npos) << s.transcript;
    }
}

TEST(TerminalPanels, SeveralPanelsInARowEachTakeTheirOwnLine)
{
    // All lines are typed ahead, while each panel opens and closes the terminal stream anew. This
    // works because a read in canonical mode returns one line at most, so the buffer thrown away
    // on closing holds nothing meant for the next panel. The "2" gives 0 and the "3" gives -1.
    auto s = onTerminal(
        [](PanelProvider& p) {
            std::string out = describe(Number::withInt(p.runAlert(S("First"), nullptr, S("A"), S("B"))));
            out += " " + describe(p.runPrompt(S("Second")));
            out += " " + describe(Number::withInt(p.runAlert(S("Third"), nullptr, S("A"), S("B"), S("C"))));
            return out;
        },
        "2\nsecond answer\n3\n");
    ASSERT_TRUE(s.ended) << s.transcript;
    EXPECT_EQ(s.answer, "0 \"second answer\" -1") << s.transcript;
}

TEST(TerminalPanels, WithoutATerminalEveryPanelIsCancelledAndSaysSo)
{
    // A child in a session of its own has no controlling terminal.
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The forked child is not a group leader, so it can start a new session; opening /dev/tty
        // then fails even when the tests themselves run in a terminal.
        setsid();
        dup2(err[1], STDERR_FILENO);
        auto p = PanelProvider::named("terminal");
        // The child's verdict travels back as its exit status, since expectations that fail in a
        // forked child would not be counted by the parent.
        bool cancelled = p->runAlert(S("Proceed?"), nullptr, S("Yes"), S("No")) == AlertErrorReturn && !p->runPrompt(S("Name"));
        _exit(cancelled ? 0 : 1);
    }
    // Without this the parent would hold a write end itself, and the loop below would end only by
    // its timeout.
    close(err[1]);
    std::string said;
    pollfd fd { err[0], POLLIN, 0 };
    char buf[4096];
    ssize_t n;
    // The five seconds apply to each wait for output; the loop normally ends with a read of 0 once
    // the child has exited.
    while (poll(&fd, 1, 5000) > 0 && (n = read(err[0], buf, sizeof buf)) > 0)
        said.append(buf, size_t(n));
    close(err[0]);
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        usleep(1000);
    }
    // A child killed at the deadline did not exit normally, so a hanging panel fails here as well.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Both messages are looked for, each with its own kind and title, to show that every cancelled
    // panel is reported and not just the first.
    EXPECT_NE(said.find("cannot show the alert panel \"Proceed?\" on the terminal"), std::string::npos) << said;
    EXPECT_NE(said.find("cannot show the prompt panel \"Name\" on the terminal"), std::string::npos) << said;
}

// A program asked to stop cancels its panels: the one waiting for a person
// ends when the signal interrupts it, and later ones answer at once.
TEST(TerminalPanels, CancellingEndsThePanelThatWaitsAndTheOnesAfter)
{
    auto s = onTerminal(
        [](PanelProvider& panels) {
            struct sigaction stop {};
            stop.sa_handler = [](int) { PanelProvider::cancelAll(); };
            // The flags are zero, so the waiting read returns with EINTR and readLine gets to ask
            // whether panels were cancelled. With SA_RESTART the read would simply resume and the
            // prompt would wait on.
            sigaction(SIGALRM, &stop, nullptr); // not restarted
            // One second lets the prompt get as far as waiting and stays well under the five
            // seconds after which the child is killed.
            alarm(1);
            auto name = panels.runPrompt(text("Name?"));
            int button = panels.runAlert(text("Sure?"), text("Really?"));
            return describe(name) + " " + std::to_string(button);
        },
        "");
    EXPECT_TRUE(s.ended) << s.transcript;
    // The interrupted prompt gives an empty result, and the alert that follows gives -2, the
    // answer of a cancelled button panel.
    EXPECT_EQ(s.answer, "none -2") << s.transcript;
    EXPECT_EQ(s.transcript.find("Sure?"), std::string::npos) << "a panel after the stop was shown";
}
