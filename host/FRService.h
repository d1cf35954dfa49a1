#pragma once
// The service record the host hands to a context: one script with its file
// name in the cache directory, its modification date, time limit, label and
// group.

#include "platform/core/Date.h"
#include "platform/core/Object.h"
#include "platform/core/String.h"

namespace host {

using platform::Ref;

// A group of services; answers `name`.
class FRServiceCollection : public platform::Object {
public:
    virtual Ref<platform::String> name() const = 0;
};

class FRService : public platform::Object {
public:
    // The script text, copied unchanged into generated files.
    virtual Ref<platform::String> script() const = 0;
    // One file name per service, for its file in the cache directory.
    virtual Ref<platform::String> scriptFileName() const = 0;
    // The last change of the script; none when unknown.
    virtual Ref<platform::Date> scriptModifiedAt() const = 0;
    // Run-time limit in seconds.
    virtual int timeout() const = 0;
    virtual Ref<platform::String> label() const = 0;
    virtual Ref<FRServiceCollection> collection() const = 0;
};

} // namespace host
