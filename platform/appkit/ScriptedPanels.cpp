// The scripted backend: for tests and automation. Answers are taken in
// order from $FERRULE_PANEL_ANSWERS, one JSON object a line, and consumed
// (the file loses its first line under a lock), so several processes of one
// scripted session share one queue. Every panel shown is appended to
// $FERRULE_PANEL_RECORD as one JSON object a line.

#include "platform/appkit/PanelBackends.h"
#include "platform/core/Dictionary.h"
#include "platform/core/JSON.h"
#include "platform/core/Null.h"
#include "platform/core/Number.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

// Puts the Null object in place of none, so a record line still carries the key or array place of
// an absent value.
Ref<Object> orNull(const Ref<Object>& v)
{
    return v ? v : Ref<Object>(Null::null());
}

// Trouble with the record file is only reported on standard error; the panel is still answered.
void record(const PanelRequest& r)
{
    const char* path = std::getenv("FERRULE_PANEL_RECORD");
    if (!path || !*path)
        return;
    auto d = MutableDictionary::dictionary();
    d->setObject_forKey(String::with(r.kind), "kind");
    d->setObject_forKey(orNull(r.title), "title");
    d->setObject_forKey(orNull(r.message), "message");
    // The array has three places whatever is absent, so position tells the button: a lone default
    // button gives its title, then two nulls.
    d->setObject_forKey(Array::of({ orNull(r.buttons[0]), orNull(r.buttons[1]), orNull(r.buttons[2]) }), "buttons");
    // Alert, info and prompt add nothing here; their lines have just the four keys above.
    if (r.kind == "select") {
        d->setObject_forKey(orNull(r.items), "items");
        d->setObject_forKey(Number::withBool(r.indicesOnly), "indicesOnly");
    } else if (r.kind == "open") {
        d->setObject_forKey(orNull(r.directory), "directory");
        d->setObject_forKey(orNull(r.fileTypes), "fileTypes");
        d->setObject_forKey(Number::withBool(r.allowDirectories), "allowDirectories");
        d->setObject_forKey(Number::withBool(r.allowFiles), "allowFiles");
        d->setObject_forKey(Number::withBool(r.allowMultiple), "allowMultiple");
    } else if (r.kind == "save") {
        d->setObject_forKey(orNull(r.directory), "directory");
        d->setObject_forKey(orNull(r.fileName), "fileName");
    }
    std::string line = toJSON(d.get()) + "\n";
    // O_APPEND puts the write at the end of the file even when another process has just made it
    // longer.
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "ferrule: cannot record panel in %s: %s\n", path, std::strerror(errno));
        return;
    }
    // One write: lines of several processes never interleave.
    if (write(fd, line.data(), line.size()) != ssize_t(line.size()))
        std::fprintf(stderr, "ferrule: cannot record panel in %s: %s\n", path, std::strerror(errno));
    close(fd);
}

// Takes the first answer line off the queue; none when the queue is empty.
Ref<Dictionary> nextAnswer()
{
    const char* path = std::getenv("FERRULE_PANEL_ANSWERS");
    if (!path || !*path)
        return {};
    // Without O_CREAT, a file that does not exist is the same as an empty queue.
    int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return {};
    // Held from the first read until the rest is written back; otherwise two processes could take
    // the same line.
    flock(fd, LOCK_EX);
    std::string text;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        text.append(buf, size_t(n));
        if (text.size() > (16u << 20))
            break; // an answers file is a few lines; refuse to slurp a huge one
    }
    Ref<Dictionary> answer;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string::npos ? text.size() : nl;
        std::string line = text.substr(pos, end - pos);
        // With a blank first line, then {"button":1} and {"button":0}, the first pass moves pos to
        // 1 and the second to 14, just after the first answer. The rest is then the {"button":0}
        // line. A last line without a newline moves pos to the end, leaving nothing.
        pos = nl == std::string::npos ? text.size() : nl + 1;
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        std::string error;
        // A line that is not a JSON object is used up too, and the next one is tried, so it does
        // not cost the panel its answer.
        answer = cast<Dictionary>(parseJSON(line, &error));
        if (!answer)
            std::fprintf(stderr, "ferrule: skipping a panel answer that is not a JSON object (%s): %s\n", error.c_str(), line.c_str());
        else
            break;
    }
    // The rest stays for the next panel.
    std::string rest = text.substr(pos);
    // Reading left the offset at the end, so it goes back to 0 first. The truncation is needed
    // because the rest is shorter than the old text, whose tail would otherwise remain.
    if (lseek(fd, 0, SEEK_SET) == 0 && ftruncate(fd, 0) == 0 && !rest.empty()) {
        if (write(fd, rest.data(), rest.size()) != ssize_t(rest.size()))
            std::fprintf(stderr, "ferrule: cannot update panel answers in %s: %s\n", path, std::strerror(errno));
    }
    flock(fd, LOCK_UN);
    close(fd);
    return answer;
}

// Each panel uses up one answer line, even one whose keys do not suit its kind, so the answers
// must stand in the order the panels appear.
class ScriptedPanels final : public PanelProvider {
public:
    std::string_view backendName() const override { return "scripted"; }

    Ref<Object> run(const PanelRequest& r) override
    {
        // Recorded before an answer is sought, so a panel that finds the queue empty is in the
        // record as well.
        record(r);
        Ref<Dictionary> a = nextAnswer();
        // What counts is that "cancel" holds a Number, not which value it has.
        if (!a || a->get<Number>("cancel"))
            return {};
        // Without a "button" number this is none, which PanelProvider turns into AlertErrorReturn.
        if (r.kind == "alert" || r.kind == "info")
            return a->get<Number>("button");
        if (r.kind == "prompt")
            return a->get<String>("text");
        if (r.kind == "save") {
            if (auto p = a->get<String>("path"))
                return p;
            return {};
        }
        if (r.kind == "open") {
            if (auto paths = a->get<Array>("paths"))
                return paths;
            // runOpen casts the answer to an Array, so a single path is wrapped in one. "paths"
            // wins when both keys are present.
            if (auto p = a->get<String>("path"))
                return Array::of({ p });
            return {};
        }
        if (r.kind == "select")
            return normalizedSelection(r, a->get<Array>("selection"));
        return {};
    }
};

} // namespace

// Each entry may be an index or an item, and indicesOnly decides which form comes out. For items
// a, b, c the selection [2, "a", 7] gives [c, a], or [2, 0] with indicesOnly; 7 is dropped. Order
// and duplicates are kept. If nothing matches, the result is an empty array, while none is left
// for a missing selection.
Ref<Object> normalizedSelection(const PanelRequest& r, const Ref<Array>& selection)
{
    if (!selection)
        return {};
    auto out = MutableArray::array();
    for (auto& v : *selection) {
        // A Number is taken as an index counted from 0, even if the items are numbers themselves.
        if (auto n = cast<Number>(v)) {
            long i = n->longLongValue();
            if (!r.items || i < 0 || size_t(i) >= r.items->count())
                continue;
            out->addObject(r.indicesOnly ? v : r.items->objectAtIndex(size_t(i)));
        } else {
            // size_t(-1) is the "not found" answer of indexOfObject, used here for a missing item
            // list too.
            size_t i = r.items ? r.items->indexOfObject(v.get()) : size_t(-1);
            if (i == size_t(-1))
                continue;
            out->addObject(r.indicesOnly ? Ref<Object>(Number::withLongLong(long(i))) : v);
        }
    }
    return out;
}

std::unique_ptr<PanelProvider> makeScriptedPanels() { return std::make_unique<ScriptedPanels>(); }

} // namespace platform
