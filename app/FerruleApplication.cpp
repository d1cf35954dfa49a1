#include "app/FerruleApplication.h"

#include "app/Directories.h"
#include "app/Trash.h"
#include "host/FRApplicationDispatch.h"
#include "platform/appkit/PanelProvider.h"
#include "platform/core/Class.h"
#include "platform/core/Exception.h"
#include "platform/io/ConsoleLog.h"
#include "platform/io/FileManager.h"
#include "platform/io/Path.h"
#include "platform/io/UserDefaults.h"
#include "platform/io/UserDirectories.h"
#include "platform/runloop/Task.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

using platform::Array;
using platform::FileManager;

namespace {

// A file name handed in by a script names an entry of the directory it
// comes with: it may not climb out of it. A NUL would end the path the
// system sees before the part that was checked.
bool isSafeName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name.find('\0') != std::string::npos)
        return false;
    size_t pos = 0;
    while (pos <= name.size()) {
        size_t slash = name.find('/', pos);
        std::string part = name.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (part == "..")
            return false;
        if (slash == std::string::npos)
            break;
        pos = slash + 1;
    }
    return name != ".";
}

void warn(const std::string& what)
{
    platform::consoleLogLineUTF8("Warning: " + what);
}

// Applies `op` to every name; true only when each one succeeded.
template<typename Op>
bool eachFile(const Ref<Array>& files, const Ref<String>& directory, const char* verb, Op&& op)
{
    if (!files || !directory)
        return false;
    std::string dir = directory->utf8();
    if (dir.find('\0') != std::string::npos) {
        warn(std::string("refusing to ") + verb + " files in a folder whose name holds a NUL character");
        return false;
    }
    bool ok = true;
    for (auto& entry : *files) {
        auto text = platform::cast<String>(entry);
        std::string name = text ? text->utf8() : std::string();
        // "link/" names the entry "link": with the slash the system would
        // follow a link to a folder and act on what it points to.
        while (name.size() > 1 && name.back() == '/')
            name.pop_back();
        if (!text || !isSafeName(name)) {
            warn(std::string("refusing to ") + verb + " " + (text ? "\"" + text->utf8() + "\"" : std::string("a non-text file name")) + " in " + dir
                + ": a file name may not leave its directory");
            ok = false;
            continue;
        }
        std::string error = op(dir + "/" + name, name);
        if (!error.empty()) {
            warn(std::string("cannot ") + verb + " " + name + " in " + dir + ": " + error);
            ok = false;
        }
    }
    return ok;
}

// The executable for an application name: a path, or a program on PATH.
std::string findProgram(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t pos = 0;
    while (pos <= dirs.size()) {
        size_t colon = dirs.find(':', pos);
        std::string dir = dirs.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string::npos)
            break;
        pos = colon + 1;
    }
    return {};
}

// Starts a program with arguments, never through a shell. With `wait`, the
// answer is its exit status being 0 (within a bound: an opener that keeps
// running counts as started); otherwise it is that the program started.
bool runProgram(const std::string& program, const std::vector<std::string>& args, bool wait)
{
    std::string exe = findProgram(program);
    if (exe.empty()) {
        warn("cannot find the program " + program);
        return false;
    }
    auto task = platform::Task::create();
    auto list = platform::MutableArray::array();
    for (auto& a : args)
        list->addObject(String::with(a));
    // None of ferrule's own streams: a program that keeps running (an
    // application, or one an opener starts) must not hold ferrule's output
    // open for whoever reads it.
    int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    try {
        task->setLaunchPath(*String::with(exe));
        task->setArguments(*list);
        if (devNull >= 0) {
            task->setStandardInput(devNull);
            task->setStandardOutput(devNull);
            task->setStandardError(devNull);
        }
        task->launch();
    } catch (const platform::Exception& e) {
        if (devNull >= 0)
            ::close(devNull);
        warn(e.reason());
        return false;
    }
    if (devNull >= 0)
        ::close(devNull);
    if (!wait)
        return true;
    if (!task->waitUntilExit(10.0))
        return true;
    return task->terminationStatus() == 0;
}

Ref<String> nonEmpty(const Ref<String>& s) { return s && !s->isEmpty() ? s : Ref<String>(); }

// A path handed to a program as its one argument: one that begins with "-"
// would be read as an option ("--help"), so it is given as "./-name".
std::string pathArgument(const std::string& path)
{
    return path[0] == '-' ? "./" + path : path;
}

} // namespace

FerruleApplication::FerruleApplication()
{
    static platform::Class& cls = []() -> platform::Class& {
        platform::Class& c = platform::Class::define<FerruleApplication>("FerruleApplication");
        host::registerApplicationSelectors(c);
        return c;
    }();
    (void)cls;
}

std::string FerruleApplication::opener()
{
    auto setting = platform::UserDefaults::standardUserDefaults().stringForKey("Ferrule:Opener");
    return setting && !setting->isEmpty() ? setting->utf8() : std::string("xdg-open");
}

bool FerruleApplication::launchApplication(const Ref<String>& application)
{
    if (!nonEmpty(application))
        return false;
    return runProgram(application->utf8(), {}, false);
}

bool FerruleApplication::deleteFiles_fromDirectory(const Ref<Array>& files, const Ref<String>& directory)
{
    return eachFile(files, directory, "delete", [](const std::string& path, const std::string&) -> std::string {
        auto& fm = *FileManager::defaultManager();
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            return "no such file";
        return fm.removeFileAtPath_handler(path) ? std::string() : fm.lastError();
    });
}

bool FerruleApplication::recycleFiles_fromDirectory(const Ref<Array>& files, const Ref<String>& directory)
{
    return eachFile(files, directory, "move to the trash", [](const std::string& path, const std::string&) { return moveToTrash(path); });
}

bool FerruleApplication::copyFiles_fromDirectory_toDirectory(const Ref<Array>& files, const Ref<String>& source, const Ref<String>& destination)
{
    if (!destination)
        return false;
    std::string to = destination->utf8();
    return eachFile(files, source, "copy", [&](const std::string& path, const std::string& name) -> std::string {
        auto& fm = *FileManager::defaultManager();
        return fm.copyPath_toPath(path, to + "/" + name) ? std::string() : fm.lastError();
    });
}

bool FerruleApplication::moveFiles_fromDirectory_toDirectory(const Ref<Array>& files, const Ref<String>& source, const Ref<String>& destination)
{
    if (!destination)
        return false;
    std::string to = destination->utf8();
    return eachFile(files, source, "move", [&](const std::string& path, const std::string& name) -> std::string {
        auto& fm = *FileManager::defaultManager();
        return fm.movePath_toPath(path, to + "/" + name) ? std::string() : fm.lastError();
    });
}

bool FerruleApplication::openURL(const Ref<String>& url)
{
    if (!nonEmpty(url))
        return false;
    // No URL begins with "-" (a scheme begins with a letter); the opener
    // would take it as an option and answer success for opening nothing.
    if (url->utf8()[0] == '-') {
        warn("refusing to open \"" + url->utf8() + "\": it is not a URL");
        return false;
    }
    return runProgram(opener(), { url->utf8() }, true);
}

bool FerruleApplication::openFile_withApplication(const Ref<String>& path, const Ref<String>& application)
{
    if (!nonEmpty(path))
        return false;
    if (nonEmpty(application))
        return runProgram(application->utf8(), { pathArgument(path->utf8()) }, false);
    return runProgram(opener(), { pathArgument(path->utf8()) }, true);
}

bool FerruleApplication::selectFile_rootedAtPath(const Ref<String>& path, const Ref<String>& rootPath)
{
    // Revealing a file opens the folder that holds it.
    std::string file = path ? path->utf8() : std::string();
    std::string root = rootPath ? rootPath->utf8() : std::string();
    if (file.empty() && root.empty())
        return false;
    std::string full = file.empty() ? root : (file[0] == '/' || root.empty() ? file : root + "/" + file);
    bool isDirectory = false;
    if (!FileManager::defaultManager()->fileExistsAtPath_isDirectory(full, &isDirectory))
        return false;
    size_t slash = full.find_last_of('/');
    std::string folder = isDirectory && file.empty() ? full : slash == std::string::npos ? std::string(".") : full.substr(0, std::max<size_t>(1, slash));
    return runProgram(opener(), { pathArgument(folder) }, true);
}

Ref<String> FerruleApplication::savePanelInDirectory_fileName(const Ref<String>& directory, const Ref<String>& fileName)
{
    return platform::PanelProvider::shared().runSave(directory, fileName);
}

Ref<platform::Object> FerruleApplication::openPanelInDirectory_forFileTypes_allowDirectories_allowFiles_allowMultiple(const Ref<String>& directory,
    const Ref<Array>& fileTypes, bool allowDirectories, bool allowFiles, bool allowMultiple)
{
    return platform::PanelProvider::shared().runOpen(directory, fileTypes, allowDirectories, allowFiles, allowMultiple);
}

Ref<platform::Object> FerruleApplication::selectPanelWithTitle_andItems_indicesOnly(const Ref<String>& title, const Ref<Array>& items, bool indicesOnly)
{
    return platform::PanelProvider::shared().runSelect(title, items, indicesOnly);
}

Ref<String> FerruleApplication::promptPanelWithTitle(const Ref<String>& title)
{
    return platform::PanelProvider::shared().runPrompt(title);
}

int FerruleApplication::alertPanelWithTitle_message_defaultButton_alternateButton_otherButton(const Ref<String>& title, const Ref<String>& message,
    const Ref<String>& defaultButton, const Ref<String>& alternateButton, const Ref<String>& otherButton)
{
    return platform::PanelProvider::shared().runAlert(title, message, defaultButton, alternateButton, otherButton);
}

int FerruleApplication::infoPanelWithTitle_message_defaultButton_alternateButton_otherButton(const Ref<String>& title, const Ref<String>& message,
    const Ref<String>& defaultButton, const Ref<String>& alternateButton, const Ref<String>& otherButton)
{
    return platform::PanelProvider::shared().runInfo(title, message, defaultButton, alternateButton, otherButton);
}

Ref<String> FerruleApplication::cacheDirectory()
{
    auto setting = platform::UserDefaults::standardUserDefaults().stringForKey("Ferrule:CacheDirectory");
    // "~/x" and a relative setting mean the same folder from wherever ferrule runs.
    std::string dir = setting && !setting->isEmpty() ? platform::absolutePath(platform::standardizePath(setting->utf8()))
                                                     : platform::UserDirectories::cacheHome() + "/ferrule";
    if (std::string error = makeDirectories(dir); !error.empty())
        warn(error);
    return String::with(dir);
}

Ref<String> FerruleApplication::tmpDirectory()
{
    const char* tmp = std::getenv("TMPDIR");
    return String::with(tmp && *tmp == '/' ? tmp : "/tmp");
}

void FerruleApplication::addHelpFolder_menuTitle_contextPlugIn(const Ref<String>& helpFolder, const Ref<String>& menuTitle, const Ref<platform::Bundle>& plugIn)
{
    std::string folder = helpFolder ? helpFolder->utf8() : std::string();
    std::string path = plugIn && plugIn->resourcePath() ? plugIn->resourcePath()->utf8() + "/" + folder : folder;
    m_helpFolders.push_back({ path, menuTitle ? menuTitle->utf8() : folder });
}

} // namespace app
