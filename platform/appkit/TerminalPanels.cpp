// The terminal backend: panels as questions on the controlling terminal,
// for a person who runs services from a shell without a desktop.

#include "platform/appkit/PanelBackends.h"
#include "platform/core/Number.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace platform {

namespace {

// Optional texts such as title, directory and file name may be null; they read as the fallback, so
// the callers below need no check of their own.
std::string text(const Ref<String>& s, const char* fallback = "")
{
    return s ? s->utf8() : std::string(fallback);
}

class TerminalPanels final : public PanelProvider {
public:
    std::string_view backendName() const override { return "terminal"; }

    Ref<Object> run(const PanelRequest& r) override
    {
        // /dev/tty names the controlling terminal of the process, so the questions reach the
        // person even when standard input or output is redirected. The "e" closes the descriptor
        // in programs started by exec.
        FILE* tty = std::fopen("/dev/tty", "r+e");
        if (!tty) {
            // Nobody can be asked: say so, as the non-interactive backend does,
            // rather than cancel without a word.
            int error = errno;
            // The error number was copied first because text() and the printing itself may change
            // errno before strerror gets to read it.
            std::fprintf(stderr, "ferrule: cannot show the %s panel \"%s\" on the terminal (/dev/tty: %s); answering as cancelled\n", r.kind.c_str(),
                text(r.title).c_str(), std::strerror(error));
            return {};
        }
        Ref<Object> answer = ask(tty, r);
        std::fclose(tty);
        return answer;
    }

private:
    // One line from the terminal; false at end of input (the person pressed ^D).
    // A signal that interrupts the wait ends it only when panels were
    // cancelled; false then, as for ^D.
    static bool readLine(FILE* tty, std::string& line)
    {
        // Cleared once, outside the loop, so characters typed before an interrupting signal stay
        // in the line when reading goes on.
        line.clear();
        int c;
        for (;;) {
            // A line is cut at 65536 characters, but its rest is still read up to the line feed;
            // otherwise the remainder would be taken as the answer to the next question.
            while ((c = std::fgetc(tty)) != EOF && c != '\n')
                if (line.size() < 65536)
                    line.push_back(char(c));
            if (c != EOF || !std::ferror(tty) || errno != EINTR)
                break;
            // The error mark of a stream stays set until it is cleared. Left in place, it would
            // make a later real end of input look like a failed read.
            std::clearerr(tty);
            if (isCancelled())
                return false;
        }
        // Text ended by end of input instead of a line feed still counts as a line. A bare line
        // feed gives true with an empty line, which callers must tell apart from false.
        return c != EOF || !line.empty();
    }

    // An empty result means cancelled, and it is also the answer for a kind that no branch
    // handles. Each branch flushes before it reads, because its question ends without a line feed
    // and could otherwise stay in the buffer while the person waits.
    static Ref<Object> ask(FILE* tty, const PanelRequest& r)
    {
        std::string line;
        std::fprintf(tty, "\n== %s ==\n", text(r.title).c_str());
        if (r.message)
            std::fprintf(tty, "%s\n", r.message->utf8().c_str());
        if (r.kind == "alert" || r.kind == "info") {
            // The first button has a label even when the request gives none. A null label marks a
            // button that is neither shown nor accepted as a choice.
            const char* labels[3] = { "OK", nullptr, nullptr };
            // Keeps the converted strings alive, since labels holds only pointers into them.
            std::string owned[3];
            for (int i = 0; i < 3; ++i)
                if (r.buttons[i]) {
                    owned[i] = r.buttons[i]->utf8();
                    labels[i] = owned[i].c_str();
                }
            // Answers by position: typing 3 gives results[2], which is -1, provided the third
            // button exists.
            const int results[3] = { 1, 0, -1 };
            for (int i = 0; i < 3; ++i)
                if (labels[i])
                    std::fprintf(tty, "  [%d] %s\n", i + 1, labels[i]);
            for (;;) {
                std::fprintf(tty, "Choose [1]: ");
                std::fflush(tty);
                if (!readLine(tty, line))
                    return {};
                if (line.empty())
                    return Number::withInt(1);
                // atoi gives 0 for text without a leading number, so "x" fails the range test and
                // the question is asked again.
                int k = std::atoi(line.c_str());
                if (k >= 1 && k <= 3 && labels[k - 1])
                    return Number::withInt(results[k - 1]);
            }
        }
        if (r.kind == "prompt") {
            std::fprintf(tty, "> ");
            std::fflush(tty);
            // An empty line is a valid answer here and comes back as an empty string; only end of
            // input or cancelling gives none.
            if (!readLine(tty, line))
                return {};
            return String::with(line);
        }
        if (r.kind == "select") {
            for (size_t i = 0; i < r.items->count(); ++i)
                std::fprintf(tty, "  [%zu] %s\n", i + 1, r.items->objectAtIndex(i)->descriptionUTF8().c_str());
            std::fprintf(tty, "Numbers, separated by blanks (empty to cancel): ");
            std::fflush(tty);
            if (!readLine(tty, line) || line.empty())
                return {};
            auto indices = MutableArray::array();
            size_t pos = 0;
            // Takes numbers from the line in the order typed. For "3,1" it reads 3, steps over the
            // comma and reads 1, which gives the indices 2 and 0.
            while (pos < line.size()) {
                char* end = nullptr;
                long k = std::strtol(line.c_str() + pos, &end, 10);
                // No number starts here, so one character is skipped; without that step the loop
                // would stay at the same position.
                if (end == line.c_str() + pos) {
                    ++pos;
                    continue;
                }
                pos = size_t(end - line.c_str());
                // The list is shown from 1 and indices count from 0. Zero and negative numbers are
                // dropped, while a number past the last item is still passed on to
                // normalizedSelection.
                if (k >= 1)
                    indices->addObject(Number::withLongLong(k - 1));
            }
            return normalizedSelection(r, indices);
        }
        if (r.kind == "open" || r.kind == "save") {
            std::string dir = text(r.directory);
            if (!dir.empty())
                std::fprintf(tty, "(in %s)\n", dir.c_str());
            // Both formats take exactly one string, so a single argument serves either: the plural
            // ending with its hint for open, the proposed name for save.
            std::fprintf(tty, r.kind == "open" ? "Path%s (empty to cancel): " : "Save as [%s]: ",
                r.kind == "open" ? (r.allowMultiple ? "s, one a line, end with an empty line" : "") : text(r.fileName).c_str());
            std::fflush(tty);
            if (r.kind == "save") {
                if (!readLine(tty, line))
                    return {};
                // Enter accepts the proposed name; if there is none either, the panel counts as
                // cancelled.
                if (line.empty())
                    line = text(r.fileName);
                if (line.empty())
                    return {};
                // A relative name is placed in the directory shown: "other.txt" in "/tmp/reports"
                // becomes "/tmp/reports/other.txt". An absolute path stays as typed.
                if (line[0] != '/' && !dir.empty())
                    line = dir + "/" + line;
                return String::with(line);
            }
            auto paths = MutableArray::array();
            // End of input closes the list just as an empty line does, and paths entered before it
            // are kept.
            while (readLine(tty, line) && !line.empty()) {
                if (line[0] != '/' && !dir.empty())
                    line = dir + "/" + line;
                paths->addObject(String::with(line));
                if (!r.allowMultiple)
                    break;
            }
            // Nothing entered is answered as cancelled, not as an empty list.
            if (paths->isEmpty())
                return {};
            return paths;
        }
        return {};
    }
};

} // namespace

// Being able to open the controlling terminal is not enough: standard input or standard error must
// be a terminal too, so a process with both redirected answers false.
bool terminalIsAvailable()
{
    int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    close(fd);
    return isatty(STDIN_FILENO) || isatty(STDERR_FILENO);
}

std::unique_ptr<PanelProvider> makeTerminalPanels() { return std::make_unique<TerminalPanels>(); }

} // namespace platform
