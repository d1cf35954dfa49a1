#pragma once
// ProcessInfo: what the process knows about itself.

#include "platform/core/Array.h"
#include "platform/core/Dictionary.h"
#include "platform/core/String.h"

#include <string>
#include <sys/types.h>

namespace platform {

class ProcessInfo : public Object {
public:
    static ProcessInfo& processInfo();

    // The executable's file name (of /proc/self/exe, else of argv[0]),
    // unless setProcessName gave another.
    Ref<String> processName() const;
    std::string processNameUTF8() const;
    void setProcessName(const String& name);
    pid_t processIdentifier() const;
    // The environment as it is now (not a snapshot of the start).
    Ref<Dictionary> environment() const;
    // The command line from /proc/self/cmdline.
    Ref<Array> arguments() const;
    Ref<String> hostName() const;

private:
    ProcessInfo();
    std::string m_name;
};

} // namespace platform
