// A process that uses the default log as an application does: its first
// message sets the log up from the defaults in $FERRULE_DEFAULTS.

#include "bootstrap/QOLog.h"

#include "platform/core/String.h"

#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "close-stdout") == 0)
            close(STDOUT_FILENO);
    }
    QuoinObj::DEBUG("probe %s %d", "debug", 0);
    QuoinObj::INFO("probe info");
    QuoinObj::WARN("probe %@", platform::S("warn"));
    QuoinObj::ERROR("probe error");
    QuoinObj::LOG("probe 100%% sure");
    return 0;
}
