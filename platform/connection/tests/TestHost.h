/*
 * Gives the tests a root object whose methods cover the ways a call can end: a value, none, a slow
 * answer, an exception, a result with no wire form, and the death of the host. Calls arrive by
 * selector through the class table, which is built once and shared by the instances. State lives
 * in the reports array alone, so a test can read afterwards what its clients sent.
 */
#pragma once
// The root object that the connection tests and their probe processes vend:
// a handful of host operations registered in its class's selector table.

#include "platform/core/Array.h"
#include "platform/core/Class.h"
#include "platform/core/Exception.h"
#include "platform/core/Number.h"
#include "platform/core/String.h"
#include "platform/runloop/RunLoop.h"

#include <csignal>
#include <unistd.h>

namespace connection_test {

using namespace platform;

class TestHost : public Object {
public:
    // Belongs to one instance, so two hosts in one process keep their reports apart.
    Ref<MutableArray> reports = MutableArray::array();

    const Class& objectClass() const override { return cls(); }

    static const Class& cls()
    {
        // Built on the first call and kept for the life of the process; later calls return the
        // same table.
        static const Class& c = Class::define<TestHost>("ConnectionTestHost")
                                    .method<TestHost>("add:to:", [](TestHost&, Arguments a) -> Ref<Object> {
                                        return Number::withLongLong(as<Number>(a[0])->longLongValue() + as<Number>(a[1])->longLongValue());
                                    })
                                    .method<TestHost>("echo:", [](TestHost&, Arguments a) { return a[0]; })
                                    .method<TestHost>("report:", [](TestHost& self, Arguments a) -> Ref<Object> {
                                        self.reports->addObject(a[0]);
                                        return Number::yes();
                                    })
                                    .method<TestHost>("isReady", [](TestHost&, Arguments) -> Ref<Object> { return Number::yes(); })
                                    .method<TestHost>("buttonResult", [](TestHost&, Arguments) -> Ref<Object> { return Number::withInt(-2); })
                                    .method<TestHost>("nothing", [](TestHost&, Arguments) -> Ref<Object> { return {}; })
                                    // Stands for a panel: the host serves its loop until a person answers.
                                    .method<TestHost>("slowAnswer:", [](TestHost&, Arguments a) -> Ref<Object> {
                                        // The condition never holds, so the loop runs for the full
                                        // number of seconds given and can serve other clients
                                        // meanwhile.
                                        RunLoop::current().runUntil([] { return false; }, as<Number>(a[0])->doubleValue());
                                        return S("done");
                                    })
                                    .method<TestHost>("fail", [](TestHost&, Arguments) -> Ref<Object> {
                                        Exception::raise("QOTestException", "the operation failed on purpose");
                                    })
                                    .method<TestHost>("hostObject", [](TestHost&, Arguments) -> Ref<Object> { return make<TestHost>(); })
                                    .method<TestHost>("dieNow", [](TestHost&, Arguments) -> Ref<Object> {
                                        ::kill(::getpid(), SIGKILL);
                                        // Satisfies the return type. SIGKILL cannot be caught, so
                                        // the caller sees the connection drop instead of a reply.
                                        return {};
                                    });
        return c;
    }
};

} // namespace connection_test
