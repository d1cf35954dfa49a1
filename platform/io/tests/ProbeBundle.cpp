// The code of the test bundle Probe.bundle: one class registered with the
// runtime when the bundle is loaded.

#include "platform/core/Class.h"
#include "platform/core/Format.h"
#include "platform/core/Number.h"
#include "platform/io/Bundle.h"

using namespace platform;

namespace {

class ProbePrincipal : public Object {
public:
    int greetings = 0;
};

const bool registered = [] {
    Class::define<ProbePrincipal>("IOProbePrincipal")
        .setFactory([] { return Ref<Object>(make<ProbePrincipal>()); })
        .addClassMethod("answer", [](Arguments) -> Ref<Object> { return Number::withInt(42); })
        .addClassMethod("bundlePath", [](Arguments) -> Ref<Object> {
            // The bundle that holds this very code.
            auto bundle = Bundle::bundleContainingAddress(reinterpret_cast<const void*>(&registered));
            return bundle ? Ref<Object>(bundle->bundlePath()) : Ref<Object>();
        })
        .method<ProbePrincipal>("greet:", [](ProbePrincipal& self, Arguments args) -> Ref<Object> {
            ++self.greetings;
            return format("hello %@ (%d)", args.empty() ? Ref<Object>() : args[0], self.greetings);
        });
    return true;
}();

} // namespace
