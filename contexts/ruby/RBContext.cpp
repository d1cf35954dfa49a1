// The Ruby context: services run by the Ruby interpreter, with the Ruby
// bridge rbFerrule from this plug-in's resources folder.

#include "contexts/common/ContextClass.h"
#include "contexts/common/InterpreterTaskContext.h"
#include "platform/core/Format.h"

namespace {

using contexts::InterpreterLanguage;
using platform::Ref;
using platform::String;

// The constructor is defined below the ruby record because it passes that record to the base
// class.
class RBContext final : public contexts::InterpreterTaskContext {
public:
    RBContext(Ref<host::FRService> service, host::FRApplication& app);
};

const InterpreterLanguage ruby {
    .name = "Ruby",
    .subtaskName = "ruby",
    .defaultsKey = "RBContext:Interpreter",
    .defaultInterpreter = "/usr/bin/ruby",
    .missingFileLine = "DEBUG: Ruby script file doesn't exist; creating it now.",
    .staleFileLine = "DEBUG: Ruby script file is stale. Will recreate it.",
    .checkSelector = "rbCheckTaskStatus:",
    .filepathSelector = "rbScriptFilepath",
    .writerSelector = "rbWriteScriptToFile:",
    .syntaxMessage = "Ruby syntax checking is not yet available.",
    .fileText =
        [](const String& interpreter, const String& script) {
            // With /usr/bin/ruby the file begins with #!/usr/bin/ruby, a blank line, then the
            // require. The script is joined with + and not passed through the format, so a % in it
            // stays as written.
            return platform::formatUTF8("#!%@\n\n", &interpreter) + "require 'rbFerrule'\n\n" + script.utf8() + "\nrunService($pbname)\n";
        },
    .arguments =
        [](const String& resources, const String& scriptFile, const String& pasteboardName) {
            // -I puts the resources folder on the load path, where require looks for rbFerrule. -s
            // makes Ruby turn switches after the script name into globals: -pbname=P1 sets $pbname
            // to "P1", which the generated last line hands to runService. So the switch must
            // follow the file, and both names must agree.
            return platform::Array::of({ platform::S("-I"), resources.copy(), platform::S("-s"), scriptFile.copy(), platform::format("-pbname=%@", &pasteboardName) });
        },
    .onlyPythonPath = false,
    .className = "RBContext",
};

RBContext::RBContext(Ref<host::FRService> service, host::FRApplication& app)
    : InterpreterTaskContext(ruby, std::move(service), app)
{
}

// Empty because only its address is used, as bundleAnchor.
void anchor() { }

const bool registered = [] {
    auto& cls = contexts::registerContextClass({
        .className = "RBContext",
        .fileExtension = "rb",
        .helpFolder = "RBContext Help",
        .helpMenuTitle = "Ruby Context Help",
        .bundleAnchor = reinterpret_cast<const void*>(&anchor),
        .type = &typeid(RBContext),
        .create = [](Ref<host::FRService> service, host::FRApplication& app) -> Ref<contexts::FRContext> { return platform::make<RBContext>(std::move(service), app); },
    });
    contexts::InterpreterTaskContext::registerInstanceMethods(cls, ruby);
    return true;
}();

} // namespace
