/*
 * Runs scripts under a real interpreter in a child process while this process plays the host
 * application they talk to. A RecordingApplication notes the panel and file operations it is sent
 * and answers them from preset fields; ServedHost registers it under a connection name, and
 * runScript launches the child, waits for it and collects its output. They share the directory
 * that privateEnvironment creates on first use, which holds the scripts and their output files.
 * ServedHost and runScript both call privateEnvironment before they register or launch, so the
 * environment variables are set by then. A script's host calls are answered when a ServedHost
 * exists at the time of the call.
 */
#include "BridgeTestSupport.h"

#include "host/FRApplicationDispatch.h"
#include "platform/core/Class.h"
#include "platform/core/Dictionary.h"
#include "platform/core/Null.h"
#include "platform/pasteboard/PasteboardTypes.h"
#include "platform/runloop/Task.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

extern char** environ;

namespace bridge_test {

using namespace platform;

const std::string& privateEnvironment()
{
    // The static initializer runs once, so later calls return the same directory and leave the
    // environment variables alone.
    static const std::string dir = [] {
        // mkdtemp overwrites the six X characters in place, so the template has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/ferrule-bridge-test-XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        std::string d = made ? made : "";
        ::setenv("FERRULE_RUNTIME_DIR", (d + "/runtime").c_str(), 1);
        ::mkdir((d + "/runtime").c_str(), 0700);
        ::setenv("FERRULE_DEFAULTS", (d + "/defaults.plist").c_str(), 1);
        // Runs after the static strings are gone: keep a copy of its own.
        static char removeAtExit[256];
        // The path is 31 characters long, which fits the buffer with its terminator.
        std::snprintf(removeAtExit, sizeof removeAtExit, "%s", d.c_str());
        // atexit takes a plain function pointer, so the lambda cannot capture and reads the static
        // array instead. The error_code overload keeps a failed removal from throwing during exit.
        // An empty name means that no directory was made and nothing is to be removed.
        std::atexit([] {
            std::error_code ignored;
            if (removeAtExit[0])
                std::filesystem::remove_all(removeAtExit, ignored);
        });
        return d;
    }();
    return dir;
}

std::string text(const Ref<Object>& object)
{
    if (!object)
        return "<none>";
    if (auto* s = as<String>(object))
        return s->utf8();
    return object->descriptionUTF8();
}

RecordingApplication::RecordingApplication() { }

const Class& RecordingApplication::objectClass() const
{
    // The selectors are registered inside the initializer, so no caller gets the class without
    // them, and further instances reuse the one class.
    static const Class& cls = [] () -> const Class& {
        Class& c = Class::define<RecordingApplication>("BridgeTestApplication");
        host::registerApplicationSelectors(c);
        return c;
    }();
    return cls;
}

const HostCall* RecordingApplication::find(std::string_view selector) const
{
    // The first match in call order wins; a test that wants a later call with the same selector
    // has to walk calls itself. The returned pointer leads into the vector, so a further recorded
    // call may invalidate it.
    for (const auto& call : calls) {
        if (call.selector == selector)
            return &call;
    }
    return nullptr;
}

void RecordingApplication::record(const char* selector, std::vector<Ref<Object>> args)
{
    // The call is stored before onCall runs, so the callback finds it in calls. The operations
    // read their answer field after this method returns, so the callback can still change the
    // answer to the very call it is given.
    calls.push_back({ selector, std::move(args) });
    if (onCall)
        onCall(calls.back());
}

bool RecordingApplication::launchApplication(const Ref<String>& application)
{
    record("launchApplication:", { application });
    return flagAnswer;
}

bool RecordingApplication::deleteFiles_fromDirectory(const Ref<Array>& files, const Ref<String>& directory)
{
    record("deleteFiles:fromDirectory:", { files, directory });
    return flagAnswer;
}

bool RecordingApplication::recycleFiles_fromDirectory(const Ref<Array>& files, const Ref<String>& directory)
{
    record("recycleFiles:fromDirectory:", { files, directory });
    return flagAnswer;
}

bool RecordingApplication::copyFiles_fromDirectory_toDirectory(const Ref<Array>& files, const Ref<String>& source, const Ref<String>& destination)
{
    record("copyFiles:fromDirectory:toDirectory:", { files, source, destination });
    return flagAnswer;
}

bool RecordingApplication::moveFiles_fromDirectory_toDirectory(const Ref<Array>& files, const Ref<String>& source, const Ref<String>& destination)
{
    record("moveFiles:fromDirectory:toDirectory:", { files, source, destination });
    return flagAnswer;
}

bool RecordingApplication::openURL(const Ref<String>& url)
{
    record("openURL:", { url });
    return flagAnswer;
}

bool RecordingApplication::openFile_withApplication(const Ref<String>& path, const Ref<String>& application)
{
    record("openFile:withApplication:", { path, application });
    return flagAnswer;
}

bool RecordingApplication::selectFile_rootedAtPath(const Ref<String>& path, const Ref<String>& rootPath)
{
    record("selectFile:rootedAtPath:", { path, rootPath });
    return flagAnswer;
}

Ref<String> RecordingApplication::savePanelInDirectory_fileName(const Ref<String>& directory, const Ref<String>& fileName)
{
    record("savePanelInDirectory:fileName:", { directory, fileName });
    return cast<String>(objectAnswer);
}

Ref<Object> RecordingApplication::openPanelInDirectory_forFileTypes_allowDirectories_allowFiles_allowMultiple(
    const Ref<String>& directory, const Ref<Array>& fileTypes, bool allowDirectories, bool allowFiles, bool allowMultiple)
{
    // The flags are boxed as numbers so that they fit the same vector as the other arguments;
    // text() then shows them as "1" or "0".
    record("openPanelInDirectory:forFileTypes:allowDirectories:allowFiles:allowMultiple:",
        { directory, fileTypes, Number::withBool(allowDirectories), Number::withBool(allowFiles), Number::withBool(allowMultiple) });
    return objectAnswer;
}

Ref<Object> RecordingApplication::selectPanelWithTitle_andItems_indicesOnly(const Ref<String>& title, const Ref<Array>& items, bool indicesOnly)
{
    record("selectPanelWithTitle:andItems:indicesOnly:", { title, items, Number::withBool(indicesOnly) });
    return objectAnswer;
}

Ref<String> RecordingApplication::promptPanelWithTitle(const Ref<String>& title)
{
    record("promptPanelWithTitle:", { title });
    return cast<String>(objectAnswer);
}

int RecordingApplication::alertPanelWithTitle_message_defaultButton_alternateButton_otherButton(const Ref<String>& title,
    const Ref<String>& message, const Ref<String>& defaultButton, const Ref<String>& alternateButton, const Ref<String>& otherButton)
{
    record("alertPanelWithTitle:message:defaultButton:alternateButton:otherButton:", { title, message, defaultButton, alternateButton, otherButton });
    return buttonAnswer;
}

int RecordingApplication::infoPanelWithTitle_message_defaultButton_alternateButton_otherButton(const Ref<String>& title,
    const Ref<String>& message, const Ref<String>& defaultButton, const Ref<String>& alternateButton, const Ref<String>& otherButton)
{
    record("infoPanelWithTitle:message:defaultButton:alternateButton:otherButton:", { title, message, defaultButton, alternateButton, otherButton });
    return buttonAnswer;
}

// Both directories are the private one, so files put there disappear with it at exit. These two
// requests are not recorded in calls.
Ref<String> RecordingApplication::cacheDirectory() { return S(privateEnvironment()); }

Ref<String> RecordingApplication::tmpDirectory() { return S(privateEnvironment()); }

void RecordingApplication::addHelpFolder_menuTitle_contextPlugIn(const Ref<String>&, const Ref<String>&, const Ref<Bundle>&) { }

ServedHost::ServedHost(Ref<RecordingApplication> app)
    : m_app(std::move(app))
{
    // Called for its effect on the environment: this process has the same runtime directory and
    // defaults file set as the interpreters it starts later.
    privateEnvironment();
    std::string failure;
    // On failure the connection stays null and the reason goes to stderr. The constructor does not
    // throw, so a test has to ask isServing() before it relies on the host.
    m_connection = Connection::registerName(*S("Ferrule"), m_app, Connection::Scope::ThisProcess, &failure);
    if (!m_connection)
        std::fprintf(stderr, "cannot register the test host: %s\n", failure.c_str());
}

ServedHost::~ServedHost()
{
    // The members are destroyed after this body, so the application still exists while the
    // connection is being invalidated.
    if (m_connection)
        m_connection->invalidate();
}

namespace {

std::string readFile(const std::string& path)
{
    // Binary mode keeps the child's bytes unchanged. A file that cannot be opened gives an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

ScriptRun runScript(const std::string& interpreter, const std::vector<std::string>& args, const std::string& script,
    const std::vector<std::string>& extraEnvironment, double maxSeconds, const std::function<void()>& poll)
{
    // The counter gives each run its own files, such as script1.rb, script1.out and script1.err,
    // so a later run does not overwrite the output of an earlier one.
    static int counter = 0;
    std::string base = privateEnvironment() + "/script" + std::to_string(++counter);
    std::string file = base + (interpreter.find("ruby") != std::string::npos ? ".rb" : ".py");
    // The temporary stream is closed at the end of this statement, so the script is completely
    // written before the child starts.
    std::ofstream(file, std::ios::binary) << script;

    auto environment = MutableDictionary::dictionary();
    // The environment is copied here, after privateEnvironment() has set its variables, so the
    // child gets them too. Splitting at the first '=' keeps values that contain one: "A=b=c" gives
    // the name A and the value "b=c".
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        size_t eq = entry.find('=');
        if (eq != std::string::npos)
            environment->setObject_forKey(S(entry.substr(eq + 1)), S(entry.substr(0, eq)));
    }
    // Added after the inherited variables, so an entry with the same name replaces the inherited
    // value.
    for (const auto& entry : extraEnvironment) {
        size_t eq = entry.find('=');
        environment->setObject_forKey(S(entry.substr(eq + 1)), S(entry.substr(0, eq)));
    }

    auto arguments = MutableArray::array();
    for (const auto& a : args)
        arguments->addObject(S(a));
    // The script path comes last because interpreter options have to stand before it, as in ruby
    // -I folder script1.rb.
    arguments->addObject(S(file));

    // Output goes to files and not to pipes, so a child that prints a lot cannot block on a full
    // pipe while this process waits for it. Close-on-exec keeps these extra descriptors out of the
    // child, which needs just its standard output and error.
    int out = ::open((base + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int err = ::open((base + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    auto task = Task::create();
    task->setLaunchPath(*S(interpreter));
    task->setArguments(*arguments);
    task->setEnvironment(*environment);
    task->setStandardOutput(out);
    task->setStandardError(err);
    task->launch();
    ::close(out);
    ::close(err);

    ScriptRun run;
    bool ended = false;
    if (poll) {
        // The wait is cut into slices of 0.01 seconds with a poll between them, about 3000 rounds
        // for 30 seconds. Time spent inside poll is not counted, so a slow callback stretches the
        // limit.
        for (double waited = 0; !ended && waited < maxSeconds; waited += 0.01) {
            ended = task->waitUntilExit(0.01);
            if (!ended)
                poll();
        }
    } else {
        ended = task->waitUntilExit(maxSeconds);
    }
    // A child that ran too long is killed, and the second wait gives it up to five seconds to be
    // gone before its files are read. The status keeps its initial -1, but what the child had
    // printed until then is still returned.
    if (!ended) {
        task->kill();
        task->waitUntilExit(5);
    } else {
        run.status = task->terminationStatus();
    }
    run.out = readFile(base + ".out");
    run.err = readFile(base + ".err");
    return run;
}

// Given to ruby with -I, so that require 'rbFerrule' loads the extension from the build tree.
std::string rubyResources() { return std::string(FERRULE_BINARY_DIR) + "/lib/ferrule/PlugIns/RBContext.plugin/Contents/Resources"; }

std::span<const std::pair<const char*, std::string_view>> pasteboardConstants()
{
    // The array is static because the returned span does not own its elements and has to stay
    // valid after the call.
    static const std::pair<const char*, std::string_view> constants[] = {
        { "NSGeneralPboard", NSGeneralPboard },
        { "NSColorPboardType", NSColorPboardType },
        { "NSFileContentsPboardType", NSFileContentsPboardType },
        { "NSFilenamesPboardType", NSFilenamesPboardType },
        { "NSFontPboardType", NSFontPboardType },
        { "NSHTMLPboardType", NSHTMLPboardType },
        { "NSPDFPboardType", NSPDFPboardType },
        { "NSPICTPboardType", NSPICTPboardType },
        { "NSPostScriptPboardType", NSPostScriptPboardType },
        { "NSRTFDPboardType", NSRTFDPboardType },
        { "NSRTFPboardType", NSRTFPboardType },
        { "NSRulerPboardType", NSRulerPboardType },
        { "NSStringPboardType", NSStringPboardType },
        { "NSTabularTextPboardType", NSTabularTextPboardType },
        { "NSTIFFPboardType", NSTIFFPboardType },
        { "NSURLPboardType", NSURLPboardType },
        { "NSVCardPboardType", NSVCardPboardType },
    };
    return constants;
}

std::string pythonResources() { return std::string(FERRULE_BINARY_DIR) + "/lib/ferrule/PlugIns/PYContext.plugin/Contents/Resources"; }

} // namespace bridge_test
