// The Perl context: services run by the Perl interpreter, with the Perl
// bridge Perlink from this plug-in's resources folder. The generated file
// ends with runService($ARGV[0]): the pasteboard's name is the one argument
// after the file. Unlike Ruby and Python, Perl can check a script without
// running it (perl -c), so the syntax check is real.

#include "contexts/common/ContextClass.h"
#include "contexts/common/ContextSupport.h"
#include "contexts/common/InterpreterTaskContext.h"
#include "platform/appkit/PanelProvider.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/io/Bundle.h"
#include "platform/runloop/Task.h"

#include <cstdio>
#include <memory>

namespace {

using contexts::InterpreterLanguage;
using platform::Ref;
using platform::String;

const InterpreterLanguage perl {
    .name = "Perl",
    .subtaskName = "perl",
    .defaultsKey = "PLContext:Interpreter",
    .defaultInterpreter = "/usr/bin/perl",
    .missingFileLine = "DEBUG: Perl script file doesn't exist; creating it now.",
    .staleFileLine = "DEBUG: Perl script file is stale. Will recreate it.",
    .checkSelector = "plCheckTaskStatus:",
    .filepathSelector = "plScriptFilepath",
    .writerSelector = "plWriteScriptToFile:",
    .syntaxMessage = "Perl syntax checking is not yet available.",
    .fileText =
        [](const String& interpreter, const String& script) {
            return platform::formatUTF8("#!%@\n\n", &interpreter) + "use Perlink;\n\n" + script.utf8() + "\nrunService($ARGV[0]);\n";
        },
    .arguments =
        [](const String& resources, const String& scriptFile, const String& pasteboardName) {
            return platform::Array::of({ platform::S("-I"), resources.copy(), scriptFile.copy(), pasteboardName.copy() });
        },
    .onlyPythonPath = false,
    .className = "PLContext",
};

// What `perl -c` wrote, read back from an unnamed temporary file.
std::string readAll(std::FILE* file)
{
    std::string text;
    std::rewind(file);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

class PLContext final : public contexts::InterpreterTaskContext {
public:
    PLContext(Ref<host::FRService> service, host::FRApplication& app)
        : InterpreterTaskContext(perl, std::move(service), app)
    {
    }

    bool canCheckSyntax() override { return true; }

    // Compiles the generated file with `perl -c` (BEGIN blocks and `use`
    // run, the rest does not) within the service's time limit. A failure
    // shows perl's own message and answers false.
    bool checkSyntax() override
    {
        std::string failure = compileErrors();
        if (failure.empty())
            return true;
        platform::PanelProvider::shared().runAlert(contexts::localized("Perl Syntax Error"), String::with(failure));
        return false;
    }

private:
    std::string compileErrors()
    {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> output(std::tmpfile(), &std::fclose);
        if (!output)
            return "The Perl syntax check cannot start: no temporary file.";
        auto bundle = contexts::contextBundle("PLContext");
        auto resources = bundle ? bundle->resourcePath() : String::empty();
        auto task = platform::Task::create();
        task->setLaunchPath(*interpreterPath());
        task->setArguments(*platform::Array::of({ platform::S("-I"), resources, platform::S("-c"), scriptFile() }));
        task->setStandardOutput(fileno(output.get()));
        task->setStandardError(fileno(output.get()));
        try {
            task->launch();
        } catch (const platform::Exception& e) {
            return e.reason();
        }
        if (!task->waitUntilExit(double(m_service->timeout()) + 1.0)) {
            task->terminate();
            if (!task->waitUntilExit(TerminationGracePeriod))
                task->kill();
            task->waitUntilExit();
            return contexts::localized("Perl syntax check did not finish in time.")->utf8();
        }
        if (task->terminationStatus() == 0)
            return {};
        std::string text = readAll(output.get());
        return text.empty() ? platform::formatUTF8("perl -c ended with status %d.", task->terminationStatus()) : text;
    }
};

void anchor() { }

const bool registered = [] {
    auto& cls = contexts::registerContextClass({
        .className = "PLContext",
        .fileExtension = "pl",
        .helpFolder = "PLContext Help",
        .helpMenuTitle = "Perl Context Help",
        .bundleAnchor = reinterpret_cast<const void*>(&anchor),
        .type = &typeid(PLContext),
        .create = [](Ref<host::FRService> service, host::FRApplication& app) -> Ref<contexts::FRContext> { return platform::make<PLContext>(std::move(service), app); },
    });
    contexts::InterpreterTaskContext::registerInstanceMethods(cls, perl);
    return true;
}();

} // namespace
