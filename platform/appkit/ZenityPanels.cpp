// The desktop backend: each panel is one run of the zenity program, started
// directly (never through a shell) with the texts as separate arguments and
// --no-markup, so titles and messages show literally.

#include "platform/appkit/PanelBackends.h"
#include "platform/core/Number.h"
#include "platform/core/RetryOnInterrupt.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Handed to posix_spawn so that the dialog gets the environment of this process, including the
// variables that tell it which display to use.
extern char** environ;

namespace platform {

namespace {

// $FERRULE_ZENITY when it names a program (one that takes zenity's options,
// such as a dialog program of another desktop), else zenity where it is
// installed.
const char* zenityPath()
{
    // Only an absolute path to something executable is taken. Any other value is passed over
    // without a message and the fixed places are tried.
    if (const char* chosen = std::getenv("FERRULE_ZENITY"); chosen && chosen[0] == '/' && access(chosen, X_OK) == 0)
        return chosen;
    static const char* candidates[] = { "/usr/bin/zenity", "/usr/local/bin/zenity" };
    for (const char* p : candidates)
        if (access(p, X_OK) == 0)
            return p;
    return nullptr;
}

// Runs zenity; answers its exit status (-1 when it could not run) and what it
// printed on standard output, without the final line feed.
int runZenity(const std::vector<std::string>& args, std::string& output)
{
    const char* path = zenityPath();
    if (!path)
        return -1;
    int pipefd[2];
    // Close-on-exec keeps both pipe ends out of the started program. The copy that dup2 makes on
    // standard output does not carry the flag, so that one stays open there.
    if (pipe2(pipefd, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], STDOUT_FILENO);
    std::vector<char*> argv;
    // The program sees this name as its own, whichever path was chosen. The pointers that follow
    // lead into args, which must stay unchanged until the spawn has returned.
    argv.push_back(const_cast<char*>("zenity"));
    for (auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawn(&pid, path, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write end before reading; while it is open, the read below
    // would never see the end of the output.
    close(pipefd[1]);
    if (rc != 0) {
        close(pipefd[0]);
        return -1;
    }
    char buf[4096];
    ssize_t n;
    bool closing = false;
    // The dialog waits for a person; there is no time limit on that, unless
    // panels are cancelled (a signal then interrupts the read).
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
        // Once about 1 MiB is stored, further output is read but dropped. Reading has to go on, or
        // the program could block on a full pipe and never exit.
        if (n > 0 && output.size() < (1u << 20))
            output.append(buf, size_t(n));
        // Cancelling is looked at only after an interrupted read. The signal is sent once, and the
        // loop then keeps reading until the program has closed its output.
        if (n < 0 && !closing && PanelProvider::isCancelled()) {
            ::kill(pid, SIGTERM);
            closing = true;
        }
    }
    // Whatever was printed before the cancelling must not pass for an answer.
    if (closing)
        output.clear();
    close(pipefd[0]);
    int status = 0;
    // The child is collected on every path where it was started, so none is left behind as a
    // zombie.
    retryOnInterrupt([&] { return waitpid(pid, &status, 0); });
    // Takes off a single line feed, the one that ends the output; others belong to the answer.
    if (!output.empty() && output.back() == '\n')
        output.pop_back();
    // A program ended by a signal gives -1, the same as one that could not be started, so callers
    // treat both as cancelled.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string text(const Ref<String>& s) { return s ? s->utf8() : std::string(); }

// An empty string gives no pieces, but a final line feed leaves an empty last one: "a\n" becomes
// "a" and "". The callers therefore skip empty pieces.
std::vector<std::string> splitLines(const std::string& s)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos <= s.size() && !s.empty()) {
        size_t nl = s.find('\n', pos);
        out.push_back(s.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
        if (nl == std::string::npos)
            break;
        pos = nl + 1;
    }
    return out;
}

class ZenityPanels final : public PanelProvider {
public:
    std::string_view backendName() const override { return "zenity"; }

    Ref<Object> run(const PanelRequest& r) override
    {
        std::string out;
        std::vector<std::string> a;
        // Option and value form one argument, so a title that begins with a dash cannot be read as
        // an option.
        a.push_back("--title=" + text(r.title));
        if (r.kind == "alert" || r.kind == "info") {
            a.push_back(r.kind == "alert" ? "--warning" : "--info");
            // Element 1 is the dialog type just added after the title. The warning and info types
            // offer one button, so a request with more of them is shown as a question.
            if (r.buttons[1] || r.buttons[2])
                a[1] = "--question";
            a.push_back("--no-markup");
            a.push_back("--text=" + text(r.message));
            a.push_back("--ok-label=" + (r.buttons[0] ? text(r.buttons[0]) : std::string("OK")));
            if (r.buttons[1])
                a.push_back("--cancel-label=" + text(r.buttons[1]));
            if (r.buttons[2])
                a.push_back("--extra-button=" + text(r.buttons[2]));
            int status = runZenity(a, out);
            if (status == 0)
                return Number::withInt(1);
            // The extra button ends with status 1 like the cancel button, but also prints its
            // label. This test must come before the next one, which would otherwise answer 0 for
            // it.
            if (status == 1 && r.buttons[2] && out == text(r.buttons[2]))
                return Number::withInt(-1);
            if (status == 1 && r.buttons[1])
                return Number::withInt(0);
            return {};
        }
        if (r.kind == "prompt") {
            a.push_back("--entry");
            // The title doubles as the text above the entry field; the message of the request is
            // not used for a prompt.
            a.push_back("--text=" + text(r.title));
            if (runZenity(a, out) != 0)
                return {};
            // Confirming an empty field gives an empty string, which differs from the empty result
            // of a cancelled prompt.
            return String::with(out);
        }
        if (r.kind == "select") {
            // Each row has a hidden first column with the item's index, and only that column is
            // printed. Items with equal texts or with line breaks in them can thus still be told
            // apart.
            a.insert(a.end(), { "--list", "--hide-header", "--column=#", "--column=Item", "--hide-column=1", "--print-column=1", "--separator=\n" });
            a.push_back("--multiple"); // the caller receives a list of chosen items
            for (size_t i = 0; i < r.items->count(); ++i) {
                // Two arguments make one row, in the order of the columns declared above.
                a.push_back(std::to_string(i));
                a.push_back(r.items->objectAtIndex(i)->descriptionUTF8());
            }
            if (runZenity(a, out) != 0)
                return {};
            auto indices = MutableArray::array();
            // The printed numbers are already indices from 0, so nothing is subtracted as it is
            // for numbers typed on the terminal.
            for (auto& line : splitLines(out))
                if (!line.empty())
                    indices->addObject(Number::withLongLong(std::atol(line.c_str())));
            return normalizedSelection(r, indices);
        }
        if (r.kind == "open" || r.kind == "save") {
            a.push_back("--file-selection");
            if (r.kind == "save") {
                a.push_back("--save");
                a.push_back("--confirm-overwrite");
            }
            // Folders are chosen only when files are excluded; if both are allowed, the dialog
            // selects files.
            if (r.kind == "open" && r.allowDirectories && !r.allowFiles)
                a.push_back("--directory");
            if (r.kind == "open" && r.allowMultiple) {
                a.push_back("--multiple");
                a.push_back("--separator=\n");
            }
            std::string start = text(r.directory);
            // The final slash marks the text as a folder to start in, and for save it also parts
            // folder and name: "/tmp" and "f.txt" give "/tmp/f.txt".
            if (!start.empty() && start.back() != '/')
                start.push_back('/');
            if (r.kind == "save")
                start += text(r.fileName);
            if (!start.empty())
                a.push_back("--filename=" + start);
            // All types go into one filter as patterns separated by blanks: "txt" and "md" give
            // "*.txt *.md ".
            if (r.kind == "open" && r.fileTypes && r.fileTypes->count()) {
                std::string filter = "--file-filter=";
                for (auto& t : *r.fileTypes)
                    filter += "*." + t->descriptionUTF8() + " ";
                a.push_back(filter);
            }
            if (runZenity(a, out) != 0 || out.empty())
                return {};
            // Save answers the output as one path without splitting it; open answers a list even
            // when a single path was chosen.
            if (r.kind == "save")
                return String::with(out);
            auto paths = MutableArray::array();
            for (auto& line : splitLines(out))
                if (!line.empty())
                    paths->addObject(String::with(line));
            return paths;
        }
        return {};
    }
};

} // namespace

bool zenityIsInstalled() { return zenityPath() != nullptr; }

std::unique_ptr<PanelProvider> makeZenityPanels() { return std::make_unique<ZenityPanels>(); }

} // namespace platform
