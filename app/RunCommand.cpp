// ferrule run: one service on one pasteboard, with the host serving the
// script's calls while it runs.

#include "app/Commands.h"
#include "app/Host.h"
#include "app/Interruption.h"

#include "bootstrap/QOLog.h"

#include "platform/connection/Connection.h"
#include "platform/core/Exception.h"
#include "platform/io/FileHandle.h"
#include "platform/io/FileManager.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/pasteboard/PasteboardTypes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

namespace {

constexpr const char* RunUsage = "run SERVICE [--pasteboard NAME] [--input TEXT | --input-file PATH | --stdin] [--services DIR]";

// A stream (standard input, a pipe, a terminal) read to its end, within
// the limit a file handle reads to; "" when it was read whole, else why not.
std::string readStream(const Ref<platform::FileHandle>& stream, std::string& out)
{
    // A failed read arrives as an exception; it becomes text here, so callers only test whether
    // the string is empty.
    try {
        out.assign(stream->readDataToEndOfFile()->stringView());
        return {};
    } catch (const platform::Exception& e) {
        std::string why = e.reason(); // "*** -[FileHandle readDataToEndOfFile]: why"
        // The cut skips the three characters "]: " and keeps what follows; a reason without that
        // mark is given whole.
        size_t cut = why.find("]: ");
        return cut == std::string::npos ? why : why.substr(cut + 3);
    }
}

// An input file: a regular file, or a stream such as a pipe or a terminal
// (`--input-file <(command)`, `--input-file /dev/stdin`).
std::string readInputFile(const std::string& path, std::string& out)
{
    auto& fm = *platform::FileManager::defaultManager();
    struct stat st;
    // stat follows links, so /dev/stdin is judged by what it leads to. A path stat cannot reach
    // goes on to contentsAtPath below, and lastError then gives the reason.
    if (::stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode))) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return std::strerror(errno);
        return readStream(platform::FileHandle::withFileDescriptor(fd, true), out);
    }
    auto data = fm.contentsAtPath(path);
    if (!data)
        return fm.lastError();
    out.assign(data->stringView());
    return {};
}

// Removes a private pasteboard however the run ends.
struct PrivatePasteboard {
    Ref<platform::Pasteboard> pasteboard;
    // Set only for a pasteboard made for this run; one named with --pasteboard stays for its user.
    bool owned = false;
    ~PrivatePasteboard() { release(); }
    void release()
    {
        if (owned && pasteboard)
            pasteboard->releaseGlobally();
        // Cleared so that the destructor does nothing after an early release.
        owned = false;
    }
};

// The service's result on standard output; false when it could not be
// written whole (a full disk, a reader that went away).
bool printResult(const Ref<platform::String>& result)
{
    std::string text = result->utf8();
    // Ends the output with a newline without doubling one: "abc" is written as 4 bytes, "abc\n"
    // also as 4, and an empty result as none.
    if (!text.empty() && text.back() != '\n')
        text.push_back('\n');
    // Standard output may be buffered, so a full disk can show up only at the flush; both calls
    // must succeed.
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

// Fills the pasteboard, registers the host for the script's calls, runs the service and prints
// what it left. The private pasteboard is gone once this returns, which runCommand needs because
// endProcess runs no destructors. After a stop signal the returned 1 goes unused, since runCommand
// ends the process by that signal.
int runService(Host& host, const Ref<ServiceRecord>& service, const Ref<contexts::FRContext>& context, const std::string& pasteboardName,
    const Ref<platform::String>& inputText, const Interruption& interruption)
{
    PrivatePasteboard pb;
    pb.pasteboard = pasteboardName.empty() ? platform::Pasteboard::pasteboardWithUniqueName() : platform::Pasteboard::pasteboardWithName(*platform::String::with(pasteboardName));
    pb.owned = pasteboardName.empty();
    auto stringType = platform::String::with(platform::NSStringPboardType);
    // Without input the pasteboard is left as it is, so a service can work on what a named one
    // already holds.
    if (inputText) {
        pb.pasteboard->declareTypes_owner(*platform::Array::of({ stringType }), nullptr);
        pb.pasteboard->setString_forType(*inputText, *stringType);
    }

    // The script's Finder and Panel calls reach this object while it runs.
    std::string why;
    auto connection = platform::Connection::registerName(*Host::connectionName(), Ref<platform::Object>(&host.application()),
        platform::Connection::Scope::ThisProcess, &why);
    // Only a warning: a script that never calls the host can still do its work.
    if (!connection)
        std::fprintf(stderr, "ferrule: warning: the script cannot reach the host (%s)\n", why.c_str());

    QuoinObj::INFO("Running %@ on the pasteboard %@", platform::String::with(service->identifier()), pb.pasteboard->name());
    Ref<platform::String> message;
    // A stop that came during the setup ends the run before any interpreter is started.
    if (interruption.signal())
        return 1;
    try {
        context->executeWithPasteboard_error(*pb.pasteboard, &message);
    } catch (const platform::Exception& e) {
        // A launch failure is reported like any other failed run; other exceptions go on to the
        // caller.
        if (e.name() == platform::NSTaskLaunchException)
            return failure("cannot start the interpreter for " + service->identifier() + ": " + e.reason());
        throw;
    }
    if (connection)
        connection->invalidate();
    // Looked at before the message, so that a service ended by the stop is not also reported as
    // having failed.
    if (interruption.signal())
        return 1;
    if (message) {
        QuoinObj::WARN("%@ failed: %@", platform::String::with(service->identifier()), message);
        return failure(message->utf8());
    }
    QuoinObj::INFO("%@ finished", platform::String::with(service->identifier()));

    // Taken before the pasteboard goes, which is before anything is written:
    // a reader that stops early must not leave the pasteboard behind.
    auto bytes = pb.pasteboard->dataForType(*stringType);
    // No bytes means the pasteboard holds no text: nothing is printed and the run still succeeds.
    // Bytes without a string mean text that is not UTF-8, which is only warned about.
    auto result = bytes ? platform::String::fromUTF8(bytes->stringView()) : Ref<platform::String>();
    pb.release();
    if (bytes && !result)
        std::fprintf(stderr, "ferrule: warning: the service's result is not UTF-8 text, so it is not printed\n");
    if (result && !printResult(result))
        return failure(std::string("cannot write the result: ") + std::strerror(errno));
    return 0;
}

} // namespace

int runCommand(const GlobalOptions& global, const Args& args)
{
    GlobalOptions options = global;
    std::string serviceArg, pasteboardName, input, inputFile;
    bool haveInput = false, fromStdin = false;
    // Counts the input options, so a second one is refused even when it repeats the first:
    // `--input a --input b` gives 2.
    int inputs = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that is the last word has no value, matches none of the value branches and
        // ends in the usage text. A value is taken as it stands: `--input --stdin` passes the text
        // "--stdin".
        bool hasValue = i + 1 < args.size();
        if (a == "--pasteboard" && hasValue)
            pasteboardName = args[++i];
        else if (a == "--input" && hasValue)
            input = args[++i], haveInput = true, ++inputs;
        else if (a == "--input-file" && hasValue)
            inputFile = args[++i], ++inputs;
        else if (a == "--stdin")
            fromStdin = true, ++inputs;
        else if (a == "--services" && hasValue)
            options.servicesDirectory = args[++i];
        else if (a.starts_with("--") || !serviceArg.empty())
            return usage(RunUsage);
        else
            serviceArg = a;
    }
    if (serviceArg.empty() || inputs > 1)
        return usage(RunUsage);

    if (!inputFile.empty()) {
        if (std::string why = readInputFile(inputFile, input); !why.empty())
            return failure("cannot read " + inputFile + ": " + why);
        haveInput = true;
    } else if (fromStdin) {
        if (std::string why = readStream(platform::FileHandle::fileHandleWithStandardInput(), input); !why.empty())
            return failure("cannot read standard input: " + why);
        haveInput = true;
    }
    // haveInput, not the length of the text, decides whether there is input, so an empty standard
    // input still counts as input.
    auto inputText = haveInput ? platform::String::fromUTF8(input) : Ref<platform::String>();
    if (haveInput && !inputText)
        return failure("the input is not UTF-8 text");

    Host host(options.servicesDirectory);
    std::string error;
    auto service = host.library().find(serviceArg, &error);
    if (!service)
        return failure(error);
    auto context = host.contextFor(service, &error);
    if (!context)
        return failure(error);

    // Made only now, so until here a stop signal keeps its earlier action and can end a long read
    // of the input at once.
    Interruption interruption;
    int status = runService(host, service, context, pasteboardName, inputText, interruption);
    // Asked again after the run, so a signal that came while the result was being printed also
    // counts. endProcess does not return.
    if (int stop = interruption.signal()) {
        std::fprintf(stderr, "ferrule: %s stopped by %s\n", service->identifier().c_str(), strsignal(stop));
        interruption.endProcess();
    }
    return status;
}

} // namespace app
