/*
 * Reports a command's errors on standard error and turns them into its exit status.
 */
#include "app/Commands.h"

#include <cstdio>

namespace app {

int usage(const std::string& line)
{
    std::fprintf(stderr, "usage: ferrule %s\n", line.c_str());
    return 2;
}

int failure(const std::string& message)
{
    std::fprintf(stderr, "ferrule: %s\n", message.c_str());
    return 1;
}

} // namespace app
