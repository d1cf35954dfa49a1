// The Python context: services run by the Python interpreter, with the
// Python bridge modules from this plug-in's resources folder on PYTHONPATH,
// the child's only environment variable.

#include "contexts/common/ContextClass.h"
#include "contexts/common/InterpreterTaskContext.h"
#include "platform/core/Format.h"

namespace {

using contexts::InterpreterLanguage;
using platform::Ref;
using platform::String;

// Adds nothing to InterpreterTaskContext but a constructor that hands it the python record, so
// what is particular to Python stands in that record.
class PYContext final : public contexts::InterpreterTaskContext {
public:
    PYContext(Ref<host::FRService> service, host::FRApplication& app);
};

// Must stay above registered: objects of one source file are initialized in order, and registered
// passes this record on while the code loads.
const InterpreterLanguage python {
    .name = "Python",
    .subtaskName = "python",
    .defaultsKey = "PYContext:Interpreter",
    .defaultInterpreter = "/usr/bin/python",
    .missingFileLine = "DEBUG: Python script file doesn't exist; creating it now.",
    .staleFileLine = "DEBUG: Python script file is stale. Will recreate it.",
    .checkSelector = "pyCheckTaskStatus:",
    .filepathSelector = "pyScriptFilepath",
    .writerSelector = "pyWriteScriptToFile:",
    .syntaxMessage = "Python syntax checking is not yet available.",
    .fileText =
        [](const String&, const String& script) {
            // Starts from a std::string because two literals cannot be added with +. No #! line is
            // written, as the interpreter argument is ignored. The newline before runService
            // closes a script whose last line has none.
            return std::string("from frglobals import *\n") + "import finder\n" + "import panel\n" + "import pasteboard\n" + "import sys\n\n" + script.utf8()
                + "\nrunService(sys.argv[1])\n";
        },
    .arguments =
        [](const String&, const String& scriptFile, const String& pasteboardName) {
            // Python puts the script file in sys.argv[0] and the pasteboard name in sys.argv[1],
            // the index the generated last line reads.
            return platform::Array::of({ scriptFile.copy(), platform::format("%@", &pasteboardName) });
        },
    .onlyPythonPath = true,
    .className = "PYContext",
};

PYContext::PYContext(Ref<host::FRService> service, host::FRApplication& app)
    : InterpreterTaskContext(python, std::move(service), app)
{
}

void anchor() { }

const bool registered = [] {
    auto& cls = contexts::registerContextClass({
        .className = "PYContext",
        .fileExtension = "py",
        .helpFolder = "PYContext Help",
        .helpMenuTitle = "Python Context Help",
        .bundleAnchor = reinterpret_cast<const void*>(&anchor),
        .type = &typeid(PYContext),
        .create = [](Ref<host::FRService> service, host::FRApplication& app) -> Ref<contexts::FRContext> { return platform::make<PYContext>(std::move(service), app); },
    });
    // Needs the class reference that registerContextClass returned, so it comes second.
    contexts::InterpreterTaskContext::registerInstanceMethods(cls, python);
    return true;
}();

} // namespace
