/*
 * Holds the one shared application object, none until setShared puts one in.
 */
#include "platform/appkit/Application.h"

namespace platform::Application {

static Ref<Object>& slot()
{
    static Ref<Object> app;
    return app;
}

Ref<Object> shared() { return slot(); }
void setShared(Ref<Object> application) { slot() = std::move(application); }

} // namespace platform::Application
