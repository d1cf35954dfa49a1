/*
 * Runs a service by starting an interpreter on a generated script file and waiting for the child
 * to end. executeWithPasteboard_error brings the file up to date, sets up the task, starts a
 * timer, launches and waits; if the timer fires while the child runs, checkTaskStatus terminates
 * it. The exit status and the timer's validity then tell success, failure and time-out apart. An
 * instance holds its InterpreterLanguage by reference, so that object must outlive it.
 */
#include "contexts/common/InterpreterTaskContext.h"

#include "contexts/common/ContextClass.h"
#include "contexts/common/ContextSupport.h"
#include "platform/core/Class.h"
#include "platform/core/Dictionary.h"
#include "platform/core/Format.h"
#include "platform/io/Bundle.h"
#include "platform/io/FileManager.h"
#include "platform/io/UserDefaults.h"
#include "platform/io/UserDirectories.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/runloop/Task.h"
#include "platform/runloop/Timer.h"

#include <map>

namespace contexts {

using platform::Dictionary;
using platform::FileManager;
using platform::Task;
using platform::Timer;
namespace UserDirectories = platform::UserDirectories;

InterpreterTaskContext::InterpreterTaskContext(const InterpreterLanguage& language, Ref<host::FRService> service, host::FRApplication& hostApplication)
    : FRContext(std::move(service), hostApplication)
    , m_language(language)
{
}

Ref<String> InterpreterTaskContext::interpreterPath() const
{
    // One per language, for the life of the process.
    static std::map<std::string, Ref<String>> chosen;
    // The first call for a key creates a null entry; path refers to that entry, so the assignments
    // below fill the cache.
    auto& path = chosen[m_language.defaultsKey];
    if (path)
        return path;
    auto fallback = String::with(m_language.defaultInterpreter);
    auto custom = platform::UserDefaults::standardUserDefaults().stringForKey(m_language.defaultsKey);
    // Having no setting is normal and logs nothing. The other two outcomes log once per language,
    // because later calls return the cached choice.
    if (!custom) {
        path = fallback;
    } else if (FileManager::defaultManager()->isExecutableFileAtPath(custom->utf8())) {
        logLine(platform::formatUTF8("INFO: Loading custom interpreter (%@).", custom));
        path = custom;
    } else {
        logLine(platform::formatUTF8(
            "Warning: Unable to use custom interpreter (%@) because it cannot be found or is not a valid executable. Reverting to the default interpreter (%@).",
            custom, fallback));
        path = fallback;
    }
    return path;
}

Ref<String> InterpreterTaskContext::scriptFilepath() const
{
    return generatedFilePath(*cacheDir, *m_service);
}

Ref<String> InterpreterTaskContext::scriptFile()
{
    auto path = scriptFilepath();
    applyStalenessRule(*path, *m_service, m_language.missingFileLine, m_language.staleFileLine, [this](const String& p) { writeScriptToFile(p); });
    return path;
}

void InterpreterTaskContext::writeScriptToFile(const String& path)
{
    auto script = m_service->script();
    // A null script is passed on as empty text, so a file is still generated.
    std::string text = m_language.fileText(*interpreterPath(), script ? *script : *String::empty());
    // A file that cannot be written is not reported: the run then uses
    // whatever file is there, and a missing one fails as a non-zero exit.
    FileManager::defaultManager()->writeToFile_atomically(std::string_view(text), path.utf8(), true);
}

void InterpreterTaskContext::checkTaskStatus(Timer& timer)
{
    // executeWithPasteboard_error put the task under this key, so the context needs no field for
    // the running child.
    auto info = platform::cast<Dictionary>(timer.userInfo());
    auto task = info ? info->get<Task>("task") : Ref<Task>();
    // The child may have ended before the timer fired, and then there is nothing to stop.
    if (!task || !task->isRunning())
        return;
    logLine(platform::formatUTF8("WARNING: Terminating %s subtask due to timeout.", m_language.subtaskName));
    task->terminate();
    // A child that survives the request is killed after a grace period, so
    // the wait always ends.
    Timer::scheduledTimer(
        TerminationGracePeriod, [task](Timer&) {
            // The captured Ref keeps the task alive through the grace period, and the second check
            // spares a child that has already ended.
            if (task->isRunning())
                task->kill();
        },
        false);
}

void InterpreterTaskContext::executeWithPasteboard_error(platform::Pasteboard& pasteboard, Ref<String>* error)
{
    auto task = Task::create();
    auto bundle = contextBundle(m_language.className);
    auto resources = bundle ? bundle->resourcePath() : String::empty();
    // Asking for scriptFile here is what creates or refreshes the file, so this must come before
    // the launch.
    auto arguments = m_language.arguments(*resources, *scriptFile(), *pasteboard.name());
    task->setLaunchPath(*interpreterPath());
    task->setArguments(*arguments);
    task->setEndsWithParent(true);
    if (m_language.onlyPythonPath) {
        // PYTHONPATH alone, and the runtime folder when the child would not
        // find its host's pasteboards and connection without being told.
        auto environment = platform::MutableDictionary::dictionary();
        environment->setObject_forKey(resources, "PYTHONPATH");
        if (std::string runtime = UserDirectories::runtimeDirectory(); runtime != UserDirectories::runtimeDirectoryWithoutEnvironment())
            environment->setObject_forKey(platform::S(runtime), "FERRULE_RUNTIME_DIR");
        task->setEnvironment(*environment);
    }

    auto info = Dictionary::of({ { platform::S("task"), task } });
    // With a timeout of 10 the timer fires after 11 seconds. It does not repeat, so firing leaves
    // it invalid, which the test after the wait relies on. It reaches checkTaskStatus by selector
    // name, so registerInstanceMethods must have run for this language's class.
    auto timer = Timer::scheduledTimer(double(m_service->timeout()) + 1.0, Ref<Object>(this), m_language.checkSelector, info, false);

    task->launch(); // a launch error goes to the caller
    task->waitUntilExit();

    int status = task->terminationStatus();
    // Status 0 counts as success even when the time limit has passed. A timer that is still
    // pending later finds the task stopped and does nothing.
    if (status == 0) {
        // Clears the slot, so a message left from an earlier run is not taken for a failure of
        // this one.
        if (error)
            *error = nullptr;
        return;
    }
    // A non-zero status with the timer still valid means the child failed by itself; an invalid
    // timer means the limit was reached first.
    if (timer->isValid()) {
        // Formatted in two passes. The first puts in the name and turns %%d into %d, giving the
        // key "Ruby service failed with error: %d." to translate; the second puts in the status,
        // so an exit with 2 reads "Ruby service failed with error: 2."
        auto message = platform::format(localized(platform::formatUTF8("%s service failed with error: %%d.", m_language.name))->utf8(), status);
        // Done before the alert, so the timer cannot fire while the alert is open.
        timer->invalidate();
        reportFailure(*localized("Ferrule Service Error"), message, error, platform::formatUTF8("ERROR: %s subtask completed with error %d.", m_language.name, status));
        return;
    }
    auto message = localized(platform::formatUTF8("%s service failed due to timeout.", m_language.name));
    // No console line is passed, since checkTaskStatus logs its own warning when it terminates the
    // child.
    reportFailure(*localized("Ferrule Service Timeout"), message, error, {});
}

// Makes these operations callable by name; the time-out timer depends on the first of them. The
// language supplies only the selector names here: the lambdas capture nothing and work through the
// receiver, which has its own language.
void InterpreterTaskContext::registerInstanceMethods(platform::Class& cls, const InterpreterLanguage& language)
{
    cls.method<InterpreterTaskContext>(language.checkSelector, [](InterpreterTaskContext& c, platform::Arguments args) -> Ref<Object> {
        // Without a Timer as first argument the call does nothing.
        if (auto* timer = args.empty() ? nullptr : platform::as<Timer>(args[0]))
            c.checkTaskStatus(*timer);
        return {};
    });
    cls.method<InterpreterTaskContext>("interpreterPath", [](InterpreterTaskContext& c, platform::Arguments) -> Ref<Object> { return c.interpreterPath(); });
    cls.method<InterpreterTaskContext>(language.filepathSelector, [](InterpreterTaskContext& c, platform::Arguments) -> Ref<Object> { return c.scriptFilepath(); });
    cls.method<InterpreterTaskContext>(language.writerSelector, [](InterpreterTaskContext& c, platform::Arguments args) -> Ref<Object> {
        // The caller chooses the path, so the text can go to a file other than the one
        // scriptFilepath names, and no staleness check is made.
        if (auto* path = args.empty() ? nullptr : platform::as<String>(args[0]))
            c.writeScriptToFile(*path);
        return {};
    });
    cls.method<InterpreterTaskContext>("scriptFile", [](InterpreterTaskContext& c, platform::Arguments) -> Ref<Object> { return c.scriptFile(); });
}

} // namespace contexts
