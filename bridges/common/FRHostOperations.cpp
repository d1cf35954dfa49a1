/*
 * Carries file operations and panels from a script to the host application by forwarding named
 * messages to its root proxy. An entry point settles what it can from its arguments, then calls
 * send, which gets the proxy from fr_proxy and returns the host's answer. That answer is reduced
 * to an int by flagResult or buttonResult, or handed back as an object. The cached proxy is shared
 * by all threads of the process and is read and replaced only under the lock in fr_proxy.
 */
#include "bridges/common/FRHostOperations.h"

#include "platform/connection/Connection.h"
#include "platform/connection/DistantObject.h"
#include "platform/core/Number.h"
#include "platform/io/UserDefaults.h"

#include <mutex>

namespace bridges {

using platform::Number;

namespace {

// The one piece of state of the layer: the host proxy of this process.
Ref<platform::DistantObject>& agent()
{
    // Handed out as a plain reference, so callers must hold the lock of fr_proxy while they use
    // it.
    static Ref<platform::DistantObject> proxy;
    return proxy;
}

bool isEmpty(const Ref<String>& s) { return !s || s->isEmpty(); }
bool isEmpty(const Ref<Array>& a) { return !a || a->isEmpty(); }

// Sends one operation; none when no host answers.
Ref<Object> send(std::string_view selector, std::initializer_list<Ref<Object>> args)
{
    // A reference of its own keeps this proxy in use through the exchange, even if another thread
    // replaces the cached one meanwhile.
    Ref<platform::DistantObject> host = fr_proxy();
    if (!host)
        return {};
    // Runs after fr_proxy has released its lock, so a slow panel does not block other threads from
    // getting the proxy. The array behind args lasts until the caller's full expression ends.
    return host->forward(selector, platform::Arguments(args.begin(), args.size()));
}

// A flag answered by the host, sign-extended from its byte.
int flagResult(const Ref<Object>& answer)
{
    auto n = platform::cast<Number>(answer);
    // Only the low byte counts: 1 gives 1, 256 gives 0 and 255 gives -1. A missing answer, or one
    // that is not a number, gives 0.
    return n ? int(int8_t(n->intValue() & 0xFF)) : 0;
}

int buttonResult(const Ref<Object>& answer)
{
    // Unlike a flag, the answer keeps its full value, because -1 is a valid button result and -2
    // has to stay distinct from it.
    auto n = platform::cast<Number>(answer);
    return n ? n->intValue() : -2; // no host, or it went away mid-call
}

Ref<Object> flag(bool v) { return Number::withBool(v); }

} // namespace

Ref<String> fr_connection_name()
{
    // An empty setting counts as missing. The name is read only when the host is looked up, so a
    // change has no effect while the cached proxy is valid.
    auto name = platform::UserDefaults::standardUserDefaults().stringForKey("Ferrule:ConnectionName");
    return name && !name->isEmpty() ? name : platform::S("Ferrule");
}

Ref<platform::DistantObject> fr_proxy()
{
    // Script threads may call at once (a bridge lets them while the host
    // answers); the proxy itself takes one exchange at a time.
    static std::mutex lock;
    // Held over both the check and the look-up, so two threads cannot each fetch a proxy and
    // overwrite the other's.
    std::lock_guard guard(lock);
    auto& proxy = agent();
    // A host that went away leaves an invalid proxy; look it up again.
    if (proxy && proxy->isValid())
        return proxy;
    // Stored even when nothing was found, which drops the invalid proxy and makes the next call
    // look again.
    proxy = platform::Connection::rootProxyForName(*fr_connection_name());
    // Done once for each new proxy, before any caller receives it.
    if (proxy)
        proxy->setProtocolForProxy("FRApplication");
    return proxy;
}

int fr_finder_copy_files(const Ref<Array>& files, const Ref<String>& source, const Ref<String>& destination)
{
    // The directories are checked before the files: a missing one answers 0 even when there is
    // nothing to copy. An empty file list with both directories given is a success that needs no
    // host.
    if (isEmpty(source) || isEmpty(destination))
        return 0;
    if (isEmpty(files))
        return 1;
    return flagResult(send("copyFiles:fromDirectory:toDirectory:", { files, source, destination }));
}

int fr_finder_move_files(const Ref<Array>& files, const Ref<String>& source, const Ref<String>& destination)
{
    // The order of checks matches the copy operation: bad directories answer 0, and only then does
    // an empty list answer 1.
    if (isEmpty(source) || isEmpty(destination))
        return 0;
    if (isEmpty(files))
        return 1;
    return flagResult(send("moveFiles:fromDirectory:toDirectory:", { files, source, destination }));
}

int fr_finder_recycle_files(const Ref<Array>& files, const Ref<String>& directory)
{
    if (isEmpty(directory))
        return 0;
    if (isEmpty(files))
        return 1;
    return flagResult(send("recycleFiles:fromDirectory:", { files, directory }));
}

int fr_finder_delete_files(const Ref<Array>& files, const Ref<String>& directory)
{
    // A missing directory is a failure even for an empty list, as in recycling.
    if (isEmpty(directory))
        return 0;
    if (isEmpty(files))
        return 1;
    return flagResult(send("deleteFiles:fromDirectory:", { files, directory }));
}

int fr_finder_select_file(const Ref<String>& file, const Ref<String>& directory)
{
    // Nothing is refused here; a null argument travels as an empty string, so the host gets two
    // string objects.
    return flagResult(send("selectFile:rootedAtPath:", { file ? file : String::empty(), directory ? directory : String::empty() }));
}

int fr_finder_open_file(const Ref<String>& file, const Ref<String>& application)
{
    // Both arguments go out unchanged, null included, so it is left to the host to judge them.
    return flagResult(send("openFile:withApplication:", { file, application }));
}

int fr_finder_open_url(const Ref<String>& url)
{
    if (isEmpty(url))
        return 0;
    return flagResult(send("openURL:", { url }));
}

int fr_finder_launch_app(const Ref<String>& application)
{
    if (isEmpty(application))
        return 0;
    return flagResult(send("launchApplication:", { application }));
}

int fr_panel_info(const Ref<String>& title, const Ref<String>& message, const Ref<String>& defaultButton, const Ref<String>& alternateButton,
    const Ref<String>& otherButton)
{
    // Defaults replace only a null title or message; an empty string is sent as given. Button
    // names are passed on even when null.
    return buttonResult(send("infoPanelWithTitle:message:defaultButton:alternateButton:otherButton:",
        { title ? title : platform::S("Alert"), message ? message : platform::S("No Message"), defaultButton, alternateButton, otherButton }));
}

int fr_panel_alert(const Ref<String>& title, const Ref<String>& message, const Ref<String>& defaultButton, const Ref<String>& alternateButton,
    const Ref<String>& otherButton)
{
    return buttonResult(send("alertPanelWithTitle:message:defaultButton:alternateButton:otherButton:",
        { title ? title : platform::S("Info"), message ? message : platform::S("No Message"), defaultButton, alternateButton, otherButton }));
}

Ref<Object> fr_panel_prompt(const Ref<String>& title)
{
    // The host's answer is returned as it came, so no host gives none.
    return send("promptPanelWithTitle:", { title ? title : platform::S("Enter some text") });
}

Ref<Object> fr_panel_dir_open(const Ref<String>& directory, bool multiple)
{
    // The same operation as for files, with the two allow flags the other way round. The null
    // stands for the file types, which do not apply to directories.
    return send("openPanelInDirectory:forFileTypes:allowDirectories:allowFiles:allowMultiple:", { directory, nullptr, flag(true), flag(false), flag(multiple) });
}

Ref<Object> fr_panel_file_open(const Ref<String>& directory, const Ref<Array>& fileTypes, bool multiple)
{
    return send("openPanelInDirectory:forFileTypes:allowDirectories:allowFiles:allowMultiple:", { directory, fileTypes, flag(false), flag(true), flag(multiple) });
}

Ref<Object> fr_panel_file_save(const Ref<String>& directory, const Ref<String>& fileName)
{
    return send("savePanelInDirectory:fileName:", { directory, fileName });
}

Ref<Object> fr_panel_select(const Ref<String>& title, const Ref<Array>& items)
{
    // Shares its operation with fr_panel_select_indices; the last flag alone decides whether items
    // or indices are asked for.
    return send("selectPanelWithTitle:andItems:indicesOnly:", { title ? title : platform::S("Choose an item from the list."), items, flag(false) });
}

Ref<Object> fr_panel_select_indices(const Ref<String>& title, const Ref<Array>& items)
{
    return send("selectPanelWithTitle:andItems:indicesOnly:", { title ? title : platform::S("Choose an item from the list."), items, flag(true) });
}

} // namespace bridges
