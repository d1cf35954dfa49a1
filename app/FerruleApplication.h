#pragma once
// The host's application object: performs the host operations for real
// (files, the trash, opening things, panels) and is what the registered
// connection vends to a running script.

#include "host/FRApplication.h"
#include "platform/io/Bundle.h"

#include <string>
#include <vector>

namespace app {

using platform::Ref;
using platform::String;

struct HelpFolder {
    std::string path;
    std::string menuTitle;
};

class FerruleApplication final : public host::FRApplication {
public:
    FerruleApplication();

    bool launchApplication(const Ref<String>& application) override;
    bool deleteFiles_fromDirectory(const Ref<platform::Array>& files, const Ref<String>& directory) override;
    bool recycleFiles_fromDirectory(const Ref<platform::Array>& files, const Ref<String>& directory) override;
    bool copyFiles_fromDirectory_toDirectory(const Ref<platform::Array>& files, const Ref<String>& source, const Ref<String>& destination) override;
    bool moveFiles_fromDirectory_toDirectory(const Ref<platform::Array>& files, const Ref<String>& source, const Ref<String>& destination) override;
    bool openURL(const Ref<String>& url) override;
    bool openFile_withApplication(const Ref<String>& path, const Ref<String>& application) override;
    bool selectFile_rootedAtPath(const Ref<String>& path, const Ref<String>& rootPath) override;
    Ref<String> savePanelInDirectory_fileName(const Ref<String>& directory, const Ref<String>& fileName) override;
    Ref<platform::Object> openPanelInDirectory_forFileTypes_allowDirectories_allowFiles_allowMultiple(const Ref<String>& directory,
        const Ref<platform::Array>& fileTypes, bool allowDirectories, bool allowFiles, bool allowMultiple) override;
    Ref<platform::Object> selectPanelWithTitle_andItems_indicesOnly(const Ref<String>& title, const Ref<platform::Array>& items, bool indicesOnly) override;
    Ref<String> promptPanelWithTitle(const Ref<String>& title) override;
    int alertPanelWithTitle_message_defaultButton_alternateButton_otherButton(const Ref<String>& title, const Ref<String>& message,
        const Ref<String>& defaultButton, const Ref<String>& alternateButton, const Ref<String>& otherButton) override;
    int infoPanelWithTitle_message_defaultButton_alternateButton_otherButton(const Ref<String>& title, const Ref<String>& message,
        const Ref<String>& defaultButton, const Ref<String>& alternateButton, const Ref<String>& otherButton) override;
    Ref<String> cacheDirectory() override;
    Ref<String> tmpDirectory() override;
    void addHelpFolder_menuTitle_contextPlugIn(const Ref<String>& helpFolder, const Ref<String>& menuTitle, const Ref<platform::Bundle>& plugIn) override;

    const std::vector<HelpFolder>& helpFolders() const { return m_helpFolders; }

    // The opener command for URLs, files and folders: the defaults setting
    // "Ferrule:Opener", else xdg-open. Always run directly, never through a
    // shell, with the target as its one argument.
    static std::string opener();

private:
    std::vector<HelpFolder> m_helpFolders;
};

} // namespace app
