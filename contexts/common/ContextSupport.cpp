/*
 * Helpers without state of their own, used both by the class methods and by a running service. The
 * two resource readers go from bundle to path to data and give up with null at the first step that
 * yields nothing. The staleness rule only decides whether to write and leaves the writing to the
 * caller's callback.
 */
#include "contexts/common/ContextSupport.h"

#include "platform/appkit/PanelProvider.h"
#include "platform/core/Date.h"
#include "platform/core/Format.h"
#include "platform/io/Bundle.h"
#include "platform/io/ConsoleLog.h"
#include "platform/io/FileManager.h"
#include "platform/plist/PropertyList.h"

namespace contexts {

using platform::FileManager;

Ref<String> generatedFilePath(const String& cacheDir, const host::FRService& service)
{
    return platform::format("%@/%@", &cacheDir, service.scriptFileName());
}

// Calls write at most once and does not learn whether it succeeded. With a file dated 10:00, a
// service modified at 10:01 causes a rewrite; one modified at 10:00, or one with no date, keeps
// the file.
void applyStalenessRule(const String& path, const host::FRService& service, const char* missingLine, const char* staleLine,
    const std::function<void(const String& path)>& write)
{
    auto& fm = *FileManager::defaultManager();
    auto fileDate = fm.modificationDateAtPath_traverseLink(path.utf8(), true);
    if (!fileDate) {
        logLine(missingLine);
        write(path);
        return;
    }
    auto serviceDate = service.scriptModifiedAt();
    if (serviceDate && serviceDate->compare(*fileDate) == platform::OrderedDescending) {
        logLine(staleLine);
        // The write replaces the file in one step; removing it first would
        // leave a moment in which another run of the service finds none.
        write(path);
    }
}

Ref<String> localized(std::string_view key)
{
    auto k = String::with(key);
    auto main = platform::Bundle::mainBundle();
    if (!main)
        return k;
    auto empty = String::empty();
    auto text = main->localizedStringForKey_value_table(*k, empty.get(), nullptr);
    // A null or empty translation gives way to the key, so the reader still sees a message.
    return text && !text->isEmpty() ? text : k;
}

Ref<platform::Bundle> bundleContainingAddress(const void* address)
{
    return platform::Bundle::bundleContainingAddress(address);
}

Ref<platform::Dictionary> readSyntaxDictionary(const platform::Bundle* bundle)
{
    if (!bundle)
        return {};
    auto path = bundle->pathForResource_ofType("SyntaxDefinition", "plist");
    if (!path)
        return {};
    auto data = FileManager::defaultManager()->contentsAtPath(path->utf8());
    if (!data)
        return {};
    return platform::cast<platform::Dictionary>(platform::PropertyListSerialization::propertyListFromData(*data));
}

Ref<String> readScriptTemplate(const platform::Bundle* bundle)
{
    if (!bundle)
        return {};
    auto path = bundle->pathForResource_ofType("ScriptTemplate", "txt");
    if (!path)
        return {};
    auto data = FileManager::defaultManager()->contentsAtPath(path->utf8());
    if (!data)
        return {};
    return String::fromUTF8(data->stringView());
}

void reportFailure(const String& title, const Ref<String>& message, Ref<String>* error, const std::string& line)
{
    // Set before the modal alert runs, so the caller's slot already holds the message while the
    // alert is up.
    if (error)
        *error = message;
    // The alert takes a Ref, so one is formed from the plain reference. The title must therefore
    // be an object that a Ref already holds for the length of this call, not one on the stack.
    platform::PanelProvider::shared().runAlert(Ref<String>(const_cast<String*>(&title)), message);
    if (!line.empty())
        logLine(line);
}

void logLine(const std::string& message)
{
    platform::consoleLogLineUTF8(message);
}

} // namespace contexts
