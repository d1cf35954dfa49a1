// ferrule: runs small scripts as services on named pasteboards.

#include "app/Commands.h"
#include "app/Directories.h"


#include "platform/core/Exception.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace {

// Goes to stdout with exit status 0 when help is asked for, and to stderr with status 2 when the
// command line is wrong.
const char* Usage = R"(usage: ferrule [--services DIR] COMMAND [ARGS]

Services
  run SERVICE [--pasteboard NAME] [--input TEXT | --input-file PATH | --stdin]
                              run a service (Group/Label, a unique label, or a script path)
  list                        the services, with their language and time limit
  new GROUP/LABEL --language EXT
                              a new service from the language's template
  check SERVICE               check a service's syntax
  contexts                    the languages that can run services

Pasteboards
  pb list | types NAME | declare NAME TYPE... | write NAME TYPE [TEXT]
     | read NAME TYPE | remove NAME

Settings
  defaults read [KEY] | write KEY VALUE | delete KEY
)";

} // namespace

int main(int argc, char** argv)
{
    app::Args args(argv + 1, argv + argc);
    app::GlobalOptions options { app::defaultServicesDirectory() };
    // Options for the whole program come before the command. The loop stops at the first argument
    // that does not begin with "--", so in `list --x` the `--x` is left to the command. When
    // --services is repeated, the last folder counts.
    while (!args.empty() && args[0].starts_with("--")) {
        // The size check keeps args[1] in range: a closing `--services` with no folder after it
        // ends in the usage error.
        if (args[0] == "--services" && args.size() > 1) {
            options.servicesDirectory = args[1];
            args.erase(args.begin(), args.begin() + 2);
        } else if (args[0] == "--help") {
            std::fputs(Usage, stdout);
            return 0;
        } else {
            std::fputs(Usage, stderr);
            return 2;
        }
    }
    if (args.empty()) {
        std::fputs(Usage, stderr);
        return 2;
    }
    // The handlers share one signature, so a new command needs its function, one entry here and
    // its lines in Usage.
    static const std::map<std::string, int (*)(const app::GlobalOptions&, const app::Args&)> commands = {
        { "run", app::runCommand },
        { "list", app::listCommand },
        { "new", app::newCommand },
        { "check", app::checkCommand },
        { "contexts", app::contextsCommand },
        { "pb", app::pasteboardCommand },
        { "defaults", app::defaultsCommand },
    };
    auto it = commands.find(args[0]);
    if (it == commands.end()) {
        if (args[0] == "help") {
            std::fputs(Usage, stdout);
            return 0;
        }
        std::fprintf(stderr, "ferrule: unknown command \"%s\"\n%s", args[0].c_str(), Usage);
        return 2;
    }
    // Copied first, since the erase moves the next argument into args[0] and the handlers below
    // still print the command's name.
    std::string name = args[0];
    args.erase(args.begin());
    // An exception that leaves a command becomes a message on stderr and status 1, apart from the
    // 2 used above for wrong usage.
    try {
        return it->second(options, args);
    } catch (const platform::Exception& e) {
        std::fprintf(stderr, "ferrule %s: %s (%s)\n", name.c_str(), e.reason().c_str(), e.name().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ferrule %s: %s\n", name.c_str(), e.what());
        return 1;
    }
}
