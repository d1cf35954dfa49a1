#pragma once
// The shared application object. In the host it is the host's application
// object (the one that performs the host operations); code that runs inside
// the host, such as the F-Script bridge, sends it host operations directly.

#include "platform/core/Object.h"

namespace platform::Application {

// none until the host sets it.
Ref<Object> shared();
void setShared(Ref<Object> application);

} // namespace platform::Application
