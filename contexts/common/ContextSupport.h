#pragma once
// What the contexts share: the generated file's path and its staleness rule,
// the host's string table, the plug-in's own resources, and failure reports
// (a modal alert, the error slot and one console line).

#include "host/FRService.h"
#include "platform/core/Dictionary.h"
#include "platform/core/String.h"

#include <functional>

namespace platform {
class Bundle;
class MutableString;
}

namespace contexts {

using platform::Ref;
using platform::String;

// "<cacheDir>/<scriptFileName>"
Ref<String> generatedFilePath(const String& cacheDir, const host::FRService& service);

// Brings the generated file at `path` up to date: with no file, logs
// `missingLine` and writes it; when the service is strictly newer than the
// file, logs `staleLine`, removes it and writes it anew; otherwise keeps it.
// The modification date is read following a symbolic link.
void applyStalenessRule(const String& path, const host::FRService& service, const char* missingLine, const char* staleLine,
    const std::function<void(const String& path)>& write);

// The host's string table: the translation of `key`, or the key itself.
Ref<String> localized(std::string_view key);

// The bundle whose code holds `address` (pass the address of a function of
// the plug-in); none when the address is not in a bundle.
Ref<platform::Bundle> bundleContainingAddress(const void* address);

// The plug-in's "SyntaxDefinition.plist", read anew on every call.
Ref<platform::Dictionary> readSyntaxDictionary(const platform::Bundle* bundle);
// The plug-in's "ScriptTemplate.txt"; none when it cannot be read.
Ref<String> readScriptTemplate(const platform::Bundle* bundle);

// A failed run, reported three ways: the alert titled `title` with the
// message as literal text and the panel's default button, the message in the
// error slot, and `logLine` (when given) on the console.
void reportFailure(const String& title, const Ref<String>& message, Ref<String>* error, const std::string& logLine);

// The console log (one line on standard error, the message never a format).
void logLine(const std::string& message);

} // namespace contexts
