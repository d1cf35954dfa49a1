// The code of the loader's test plug-ins: one class, named by the build,
// registered with the runtime when the bundle is loaded.

#include "platform/core/Class.h"
#include "platform/core/String.h"

using namespace platform;

namespace {

class TestPlugInPrincipal : public Object { };

const bool registered = [] {
    Class::define<TestPlugInPrincipal>(ZZ_PLUGIN_CLASS).addClassMethod("version", [](Arguments) -> Ref<Object> { return S(ZZ_PLUGIN_VERSION); });
    return true;
}();

} // namespace
