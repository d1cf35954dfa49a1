#pragma once
// FRContext: what every context plug-in's principal class implements.
//
// The class side travels through the runtime, because the host finds the
// class by name in a bundle it loaded: each context class registers the
// class operations "contextDidFinishLoading", "syntaxDictionary",
// "scriptTemplate", "fileExtension" and "initWithService:hostApplication:"
// (see registerContextClass in ContextClass.h). The instance side is this
// interface.

#include "host/FRApplication.h"
#include "host/FRService.h"
#include "platform/core/String.h"

namespace platform {
class Pasteboard;
}

namespace contexts {

using platform::Ref;
using platform::String;

class FRContext : public platform::Object {
public:
    // initWithService:hostApplication: — keeps the service and a copy of the
    // host's cache directory path.
    FRContext(Ref<host::FRService> service, host::FRApplication& hostApplication);
    ~FRContext() override;

    const Ref<host::FRService>& service() const { return m_service; }

    virtual bool canCheckSyntax();
    // The stub: an alert that checking is not available; answers true once
    // the alert is dismissed.
    virtual bool checkSyntax();
    // Runs the service on the pasteboard; a failure message goes to *error,
    // success stores none there (where the language says so).
    virtual void executeWithPasteboard_error(platform::Pasteboard& pasteboard, Ref<String>* error) = 0;

    // The language's "... syntax checking is not yet available." text.
    virtual const char* syntaxUnavailableMessage() const = 0;

protected:
    Ref<host::FRService> m_service;
    Ref<String> cacheDir; // owned copy of the host's cache directory
};

} // namespace contexts
