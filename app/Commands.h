#pragma once
// The subcommands of `ferrule`. Each takes the arguments after its name and
// answers the exit status: 0 success, 1 failure, 2 wrong usage.

#include "platform/core/Ref.h"

#include <string>
#include <vector>

namespace app {

using Args = std::vector<std::string>;
using platform::Ref;

struct GlobalOptions {
    std::string servicesDirectory;
};

int runCommand(const GlobalOptions&, const Args&);
int listCommand(const GlobalOptions&, const Args&);
int newCommand(const GlobalOptions&, const Args&);
int checkCommand(const GlobalOptions&, const Args&);
int contextsCommand(const GlobalOptions&, const Args&);
int pasteboardCommand(const GlobalOptions&, const Args&);
int defaultsCommand(const GlobalOptions&, const Args&);

// Prints "usage: ferrule <line>" to standard error and answers 2.
int usage(const std::string& line);
// Prints "ferrule: <message>" to standard error and answers 1.
int failure(const std::string& message);

} // namespace app
