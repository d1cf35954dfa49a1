/*
 * Picks the panel backend for the process and turns each kind of panel into a PanelRequest for it.
 * The run methods fill in a request and send it through answer, which no longer reaches the
 * backend once cancelAll has set the flag. They then cast the backend's object to the type their
 * caller expects; what does not fit counts as cancelled, which is none or, for buttons,
 * AlertErrorReturn. The provider sits in one slot, filled by the first call of shared or by
 * setShared.
 */
#include "platform/appkit/PanelProvider.h"

#include <atomic>

#include "platform/appkit/PanelBackends.h"
#include "platform/core/Number.h"

#include <cstdlib>
#include <unistd.h>

namespace platform {

static std::unique_ptr<PanelProvider>& sharedSlot()
{
    static std::unique_ptr<PanelProvider> provider;
    return provider;
}

std::unique_ptr<PanelProvider> PanelProvider::named(std::string_view backend)
{
    if (backend == "scripted")
        return makeScriptedPanels();
    if (backend == "terminal")
        return makeTerminalPanels();
    if (backend == "zenity")
        return makeZenityPanels();
    if (backend == "none")
        return makeNoPanels();
    return nullptr;
}

static std::unique_ptr<PanelProvider> automaticProvider()
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // An empty display variable counts as unset, and zenity is looked for only when there is a
    // display.
    if (((display && *display) || (wayland && *wayland)) && zenityIsInstalled())
        return makeZenityPanels();
    if (terminalIsAvailable())
        return makeTerminalPanels();
    return makeNoPanels();
}

PanelProvider& PanelProvider::shared(std::string_view defaultsSetting)
{
    auto& slot = sharedSlot();
    if (!slot) {
        const char* env = std::getenv("FERRULE_PANELS");
        if (env && *env)
            slot = named(env);
        // An unknown name in FERRULE_PANELS leaves the slot empty, so the choice falls through:
        // "foo" there with a setting of "none" gives the none backend.
        if (!slot && !defaultsSetting.empty())
            slot = named(defaultsSetting);
        if (!slot)
            slot = automaticProvider();
    }
    return *slot;
}

// Destroys the previous provider, so a reference got from shared before this call must not be used
// after it. Passing null makes the next shared choose again.
void PanelProvider::setShared(std::unique_ptr<PanelProvider> provider)
{
    sharedSlot() = std::move(provider);
}

static int buttonResult(const Ref<Object>& answer)
{
    auto n = cast<Number>(answer);
    if (!n)
        return AlertErrorReturn;
    int v = n->intValue();
    // Only -2 to 1 name a result: 1 passes, 5 becomes -2.
    return (v >= AlertErrorReturn && v <= AlertDefaultReturn) ? v : AlertErrorReturn;
}

static PanelRequest buttonRequest(const char* kind, const Ref<String>& title, const Ref<String>& message, const Ref<String>& d, const Ref<String>& a,
    const Ref<String>& o)
{
    PanelRequest r;
    r.kind = kind;
    r.title = title;
    r.message = message;
    r.buttons[0] = d;
    r.buttons[1] = a;
    r.buttons[2] = o;
    return r;
}

namespace {
std::atomic<bool> s_cancelled { false };
// A signal handler that had to wait for a lock held by the thread it interrupted would never
// return.
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
} // namespace

void PanelProvider::cancelAll() noexcept
{
    s_cancelled.store(true);
}

bool PanelProvider::isCancelled() noexcept
{
    return s_cancelled.load();
}

Ref<Object> PanelProvider::answer(const PanelRequest& request)
{
    // The flag is read once, before run, so a panel already showing has to end by itself.
    return isCancelled() ? Ref<Object>() : run(request);
}

int PanelProvider::runAlert(const Ref<String>& title, const Ref<String>& message, const Ref<String>& d, const Ref<String>& a, const Ref<String>& o)
{
    return buttonResult(answer(buttonRequest("alert", title, message, d, a, o)));
}

int PanelProvider::runInfo(const Ref<String>& title, const Ref<String>& message, const Ref<String>& d, const Ref<String>& a, const Ref<String>& o)
{
    return buttonResult(answer(buttonRequest("info", title, message, d, a, o)));
}

Ref<String> PanelProvider::runPrompt(const Ref<String>& title)
{
    PanelRequest r;
    r.kind = "prompt";
    r.title = title;
    return cast<String>(answer(r));
}

Ref<Array> PanelProvider::runSelect(const Ref<String>& title, const Ref<Array>& items, bool indicesOnly)
{
    PanelRequest r;
    r.kind = "select";
    r.title = title;
    // A missing list becomes an empty one, so the backend gets a list either way.
    r.items = items ? items : Array::empty();
    r.indicesOnly = indicesOnly;
    return cast<Array>(answer(r));
}

Ref<Array> PanelProvider::runOpen(const Ref<String>& directory, const Ref<Array>& fileTypes, bool allowDirectories, bool allowFiles, bool allowMultiple)
{
    PanelRequest r;
    r.kind = "open";
    r.directory = directory;
    r.fileTypes = fileTypes;
    r.allowDirectories = allowDirectories;
    r.allowFiles = allowFiles;
    r.allowMultiple = allowMultiple;
    return cast<Array>(answer(r));
}

Ref<String> PanelProvider::runSave(const Ref<String>& directory, const Ref<String>& fileName)
{
    PanelRequest r;
    r.kind = "save";
    r.directory = directory;
    r.fileName = fileName;
    return cast<String>(answer(r));
}

} // namespace platform
