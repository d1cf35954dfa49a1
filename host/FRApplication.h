#pragma once
// The host operations, in the order the contexts and bridges know them.
// Flags report success; panel buttons answer 1 (default), 0 (alternate),
// -1 (other) or -2 (error). Every object argument may be none.
//
// In the host these are virtual calls. A script's process reaches them
// through the registered connection: FRApplicationDispatch.h binds each
// selector to its call, so there is one table for both sides.

#include "platform/core/Array.h"
#include "platform/core/Object.h"
#include "platform/core/String.h"

namespace platform {
class Bundle;
}

namespace host {

using platform::Ref;

inline constexpr int NSAlertDefaultReturn = 1;
inline constexpr int NSAlertAlternateReturn = 0;
inline constexpr int NSAlertOtherReturn = -1;
inline constexpr int NSAlertErrorReturn = -2;

class FRApplication : public platform::Object {
public:
    using String = platform::String;
    using Array = platform::Array;

    virtual bool launchApplication(const Ref<String>& application) = 0;
    virtual bool deleteFiles_fromDirectory(const Ref<Array>& files, const Ref<String>& directory) = 0;
    virtual bool recycleFiles_fromDirectory(const Ref<Array>& files, const Ref<String>& directory) = 0;
    virtual bool copyFiles_fromDirectory_toDirectory(const Ref<Array>& files, const Ref<String>& source, const Ref<String>& destination) = 0;
    virtual bool moveFiles_fromDirectory_toDirectory(const Ref<Array>& files, const Ref<String>& source, const Ref<String>& destination) = 0;
    virtual bool openURL(const Ref<String>& url) = 0;
    virtual bool openFile_withApplication(const Ref<String>& path, const Ref<String>& application) = 0;
    virtual bool selectFile_rootedAtPath(const Ref<String>& path, const Ref<String>& rootPath) = 0;
    // The chosen path, or none when cancelled.
    virtual Ref<String> savePanelInDirectory_fileName(const Ref<String>& directory, const Ref<String>& fileName) = 0;
    // An array of chosen paths, or none when cancelled.
    virtual Ref<platform::Object> openPanelInDirectory_forFileTypes_allowDirectories_allowFiles_allowMultiple(const Ref<String>& directory,
        const Ref<Array>& fileTypes, bool allowDirectories, bool allowFiles, bool allowMultiple)
        = 0;
    // The chosen items (or their indices as numbers), or none when cancelled.
    virtual Ref<platform::Object> selectPanelWithTitle_andItems_indicesOnly(const Ref<String>& title, const Ref<Array>& items, bool indicesOnly) = 0;
    virtual Ref<String> promptPanelWithTitle(const Ref<String>& title) = 0;
    virtual int alertPanelWithTitle_message_defaultButton_alternateButton_otherButton(const Ref<String>& title, const Ref<String>& message,
        const Ref<String>& defaultButton, const Ref<String>& alternateButton, const Ref<String>& otherButton)
        = 0;
    virtual int infoPanelWithTitle_message_defaultButton_alternateButton_otherButton(const Ref<String>& title, const Ref<String>& message,
        const Ref<String>& defaultButton, const Ref<String>& alternateButton, const Ref<String>& otherButton)
        = 0;
    virtual Ref<String> cacheDirectory() = 0;
    virtual Ref<String> tmpDirectory() = 0;
    virtual void addHelpFolder_menuTitle_contextPlugIn(const Ref<String>& helpFolder, const Ref<String>& menuTitle, const Ref<platform::Bundle>& plugIn) = 0;
};

} // namespace host
