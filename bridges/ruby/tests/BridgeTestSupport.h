#pragma once
// What the bridge tests share: a private runtime directory and defaults file
// for the whole test process (the interpreters inherit them), a host
// application that records every operation it is sent and gives scripted
// answers, and a runner that starts a real interpreter on a script file and
// serves the host while it runs.

#include "host/FRApplication.h"
#include "platform/connection/Connection.h"
#include "platform/core/Array.h"
#include "platform/core/Object.h"
#include "platform/core/String.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bridge_test {

using platform::Ref;

// Sets FERRULE_RUNTIME_DIR and FERRULE_DEFAULTS to fresh private places once
// per process; answers the runtime directory.
const std::string& privateEnvironment();

struct HostCall {
    std::string selector;
    std::vector<Ref<platform::Object>> args;
};

// Text of an argument for assertions: "<none>" for none, a string's text,
// otherwise the object's description.
std::string text(const Ref<platform::Object>& object);

class RecordingApplication : public host::FRApplication {
public:
    using Object = platform::Object;

    std::vector<HostCall> calls;
    bool flagAnswer = true;
    int buttonAnswer = host::NSAlertDefaultReturn;
    Ref<Object> objectAnswer; // prompt, select, open and save panels
    // Runs at each operation, after it is recorded (a test may stop here).
    std::function<void(const HostCall&)> onCall;

    RecordingApplication();
    const platform::Class& objectClass() const override;
    const HostCall* find(std::string_view selector) const;

    bool launchApplication(const Ref<String>& application) override;
    bool deleteFiles_fromDirectory(const Ref<Array>& files, const Ref<String>& directory) override;
    bool recycleFiles_fromDirectory(const Ref<Array>& files, const Ref<String>& directory) override;
    bool copyFiles_fromDirectory_toDirectory(const Ref<Array>& files, const Ref<String>& source, const Ref<String>& destination) override;
    bool moveFiles_fromDirectory_toDirectory(const Ref<Array>& files, const Ref<String>& source, const Ref<String>& destination) override;
    bool openURL(const Ref<String>& url) override;
    bool openFile_withApplication(const Ref<String>& path, const Ref<String>& application) override;
    bool selectFile_rootedAtPath(const Ref<String>& path, const Ref<String>& rootPath) override;
    Ref<String> savePanelInDirectory_fileName(const Ref<String>& directory, const Ref<String>& fileName) override;
    Ref<Object> openPanelInDirectory_forFileTypes_allowDirectories_allowFiles_allowMultiple(const Ref<String>& directory,
        const Ref<Array>& fileTypes, bool allowDirectories, bool allowFiles, bool allowMultiple) override;
    Ref<Object> selectPanelWithTitle_andItems_indicesOnly(const Ref<String>& title, const Ref<Array>& items, bool indicesOnly) override;
    Ref<String> promptPanelWithTitle(const Ref<String>& title) override;
    int alertPanelWithTitle_message_defaultButton_alternateButton_otherButton(const Ref<String>& title, const Ref<String>& message,
        const Ref<String>& defaultButton, const Ref<String>& alternateButton, const Ref<String>& otherButton) override;
    int infoPanelWithTitle_message_defaultButton_alternateButton_otherButton(const Ref<String>& title, const Ref<String>& message,
        const Ref<String>& defaultButton, const Ref<String>& alternateButton, const Ref<String>& otherButton) override;
    Ref<String> cacheDirectory() override;
    Ref<String> tmpDirectory() override;
    void addHelpFolder_menuTitle_contextPlugIn(const Ref<String>& helpFolder, const Ref<String>& menuTitle, const Ref<platform::Bundle>& plugIn) override;

private:
    void record(const char* selector, std::vector<Ref<Object>> args);
};

// The host serving under the bridges' connection name while it lives.
class ServedHost {
public:
    explicit ServedHost(Ref<RecordingApplication> app);
    ~ServedHost();
    RecordingApplication& app() { return *m_app; }
    bool isServing() const { return m_connection != nullptr; }

private:
    Ref<RecordingApplication> m_app;
    Ref<platform::Connection> m_connection;
};

struct ScriptRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Writes `script` to a file and runs `interpreter args... file` with the
// test process's environment plus `extraEnvironment` ("NAME=value"), serving
// the run loop (and so any registered host) until it ends. A child still
// running after `maxSeconds` is killed and reported with status -1.
// `poll`, when given, runs every few milliseconds while the child runs.
ScriptRun runScript(const std::string& interpreter, const std::vector<std::string>& args, const std::string& script,
    const std::vector<std::string>& extraEnvironment = {}, double maxSeconds = 30, const std::function<void()>& poll = {});

// A script run that printed no "FAIL" line exits with 0.
#define EXPECT_SCRIPT_PASSES(run) EXPECT_EQ((run).status, 0) << (run).out << (run).err

// The pasteboard names and types each bridge defines as script constants,
// with the platform's values, in the order the bridges define them.
std::span<const std::pair<const char*, std::string_view>> pasteboardConstants();

// The build tree's resources folders of the two context plug-ins.
std::string rubyResources();
std::string pythonResources();

} // namespace bridge_test
