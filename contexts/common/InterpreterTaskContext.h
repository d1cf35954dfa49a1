#pragma once
// A context that runs a service as a child interpreter process: the
// service's script, wrapped in a few lines that load the language's bridge,
// goes into a generated file in the cache directory, and the interpreter runs
// that file with the pasteboard's name. The run waits for the child while
// serving the run loop, terminates it when its time limit (plus one second)
// passes, and reports a non-zero exit status or a time-out.
//
// The Ruby and Python contexts are this class with their language's texts.

#include "contexts/common/FRContext.h"
#include "platform/core/Array.h"

#include <functional>
#include <string>

namespace platform {
class Task;
class Timer;
}

namespace contexts {

struct InterpreterLanguage {
    const char* name;               // "Ruby": in messages
    const char* subtaskName;        // "ruby": in the time-out warning
    const char* defaultsKey;        // "RBContext:Interpreter"
    const char* defaultInterpreter; // "/usr/bin/ruby"
    const char* missingFileLine;    // "DEBUG: Ruby script file doesn't exist; creating it now."
    const char* staleFileLine;      // "DEBUG: Ruby script file is stale. Will recreate it."
    const char* checkSelector;      // "rbCheckTaskStatus:"
    const char* filepathSelector;   // "rbScriptFilepath"
    const char* writerSelector;     // "rbWriteScriptToFile:"
    const char* syntaxMessage;      // "Ruby syntax checking is not yet available."
    // The generated file's text.
    std::function<std::string(const String& interpreter, const String& script)> fileText;
    // The child's arguments.
    std::function<Ref<platform::Array>(const String& resources, const String& scriptFile, const String& pasteboardName)> arguments;
    // Replace the child's environment with PYTHONPATH alone (else inherited).
    bool onlyPythonPath = false;
    // The class whose bundle holds the bridge.
    const char* className;
};

class InterpreterTaskContext : public FRContext {
public:
    InterpreterTaskContext(const InterpreterLanguage& language, Ref<host::FRService> service, host::FRApplication& hostApplication);

    // The interpreter to start: the defaults setting when it names an
    // executable, else the language's default; fixed for the process on
    // first use.
    Ref<String> interpreterPath() const;
    // The generated file's path, after bringing the file up to date.
    Ref<String> scriptFile();
    // The generated file's path, without touching the file.
    Ref<String> scriptFilepath() const;
    // Writes the generated file's text to `path`, atomically.
    void writeScriptToFile(const String& path);
    // The time-out timer's action.
    void checkTaskStatus(platform::Timer& timer);

    void executeWithPasteboard_error(platform::Pasteboard& pasteboard, Ref<String>* error) override;
    const char* syntaxUnavailableMessage() const override { return m_language.syntaxMessage; }

    // How long a child that ignores the termination request gets before it
    // is killed.
    static constexpr double TerminationGracePeriod = 3.0;

    // Registers checkSelector and the language's file operations on the class.
    static void registerInstanceMethods(platform::Class& cls, const InterpreterLanguage& language);

private:
    const InterpreterLanguage& m_language;
};

} // namespace contexts
