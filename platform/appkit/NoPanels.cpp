// The non-interactive backend: nobody is there to answer, so every panel is
// cancelled and says so in one line on standard error.

#include "platform/appkit/PanelBackends.h"

#include <cstdio>

namespace platform {

namespace {

class NoPanels final : public PanelProvider {
public:
    std::string_view backendName() const override { return "none"; }

    Ref<Object> run(const PanelRequest& r) override
    {
        std::string title = r.title ? r.title->utf8() : std::string();
        std::string message = r.message ? r.message->utf8() : std::string();
        std::fprintf(stderr, "ferrule: no one to answer the %s panel \"%s\"%s%s; answering as cancelled\n", r.kind.c_str(), title.c_str(),
            message.empty() ? "" : ": ", message.c_str());
        return {};
    }
};

} // namespace

std::unique_ptr<PanelProvider> makeNoPanels() { return std::make_unique<NoPanels>(); }

} // namespace platform
