/*
 * Holds the service and a private copy of the cache directory path, and supplies the default
 * syntax check, whose wording each language gives through syntaxUnavailableMessage.
 */
#include "contexts/common/FRContext.h"

#include "contexts/common/ContextSupport.h"
#include "platform/appkit/PanelProvider.h"

namespace contexts {

FRContext::FRContext(Ref<host::FRService> service, host::FRApplication& hostApplication)
    : m_service(std::move(service))
{
    auto dir = hostApplication.cacheDirectory();
    // Without a host directory this is an empty string.
    cacheDir = dir ? dir->copy() : String::empty();
}

FRContext::~FRContext() = default;

bool FRContext::canCheckSyntax() { return false; }

bool FRContext::checkSyntax()
{
    platform::PanelProvider::shared().runAlert(localized("Alert"), localized(syntaxUnavailableMessage()));
    return true;
}

} // namespace contexts
