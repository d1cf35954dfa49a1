#pragma once
// Bundle: a folder holding code and resources,
//   <Name>.<ext>/Contents/Info.plist
//   <Name>.<ext>/Contents/Linux/<CFBundleExecutable>.so
//   <Name>.<ext>/Contents/Resources   (and Resources/en.lproj)
//   <Name>.<ext>/Contents/Frameworks, Contents/PlugIns
// A folder without Contents is a plain bundle: its resources are the folder
// itself. Bundles are registered by standardised absolute path, so one path
// always gives the same object; they live for the rest of the process, as
// does code they loaded.

#include "platform/core/Class.h"
#include "platform/core/Dictionary.h"
#include "platform/core/String.h"
#include "platform/io/Path.h"

#include <map>
#include <mutex>
#include <string>

namespace platform {

class Bundle : public Object {
public:
    // none when nothing is there or it is not a directory.
    static Ref<Bundle> bundleWithPath(const PathArg& path);
    // The bundle of the running executable: the <Name>.app around it when it
    // lies in Contents/Linux, else a plain bundle of its folder.
    static Ref<Bundle> mainBundle();
    // The loaded bundle whose code holds address (a function or object of a
    // plug-in); the main bundle for the executable's own code; else none.
    static Ref<Bundle> bundleContainingAddress(const void* address);

    Ref<String> bundlePath() const { return String::with(m_path); }
    Ref<String> resourcePath() const { return String::with(m_resources); }
    Ref<String> builtInPlugInsPath() const { return String::with(m_contents + "/PlugIns"); }
    Ref<String> privateFrameworksPath() const { return String::with(m_contents + "/Frameworks"); }
    // none when the bundle has no code file.
    Ref<String> executablePath() const;

    // Contents/Info.plist (empty when missing or damaged; damage is logged once).
    Ref<Dictionary> infoDictionary() const;
    Ref<Object> objectForInfoDictionaryKey(std::string_view key) const;
    Ref<String> bundleIdentifier() const;
    Ref<String> version() const; // CFBundleVersion
    // For the host: the main bundle has no Info.plist of its own.
    void setInfoDictionary(const Dictionary& info);
    void setObject_forInfoDictionaryKey(Ref<Object> value, std::string_view key);

    // dlopen(RTLD_NOW | RTLD_LOCAL) of the executable. false when it fails,
    // with the loader's text logged once and kept in loadError(). Loading a
    // loaded bundle does nothing.
    bool load();
    bool isLoaded() const;
    std::string loadError() const;
    // NSPrincipalClass of the info dictionary, looked up in the runtime after
    // load; none when unnamed, not loadable or not registered.
    const Class* principalClass();
    const Class* classNamed(std::string_view name);

    // Resources/[directory/]name.type, else the same under en.lproj or
    // Base.lproj; a type of "" means name is the whole file name. none when
    // no such file exists.
    Ref<String> pathForResource_ofType(const PathArg& name, const PathArg& type) const;
    Ref<String> pathForResource_ofType_inDirectory(const PathArg& name, const PathArg& type, const PathArg& directory) const;

    // The entry for key in <table>.strings (table "" or none: Localizable);
    // missing: value when it is not empty, else key.
    Ref<String> localizedStringForKey_value_table(const String& key, const String* value = nullptr, const String* table = nullptr);

    Bundle(std::string path, bool hasContents, bool isMain);

private:
    Ref<Dictionary> readInfo() const;
    Ref<Dictionary> stringTable(const std::string& table);

    std::string m_path;
    std::string m_contents;  // Contents, or the folder itself for a plain bundle
    std::string m_resources;
    bool m_isMain;

    mutable std::mutex m_lock; // the fields below
    std::mutex m_loadLock;      // one load at a time
    mutable Ref<Dictionary> m_info;
    void* m_handle = nullptr;
    std::string m_loadedFile; // the real path of the loaded executable
    std::string m_loadError;
    std::map<std::string, Ref<Dictionary>> m_tables;
};

} // namespace platform
