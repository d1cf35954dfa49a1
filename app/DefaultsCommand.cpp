// ferrule defaults: the per-user settings.

#include "app/Commands.h"

#include "platform/core/Dictionary.h"
#include "platform/io/UserDefaults.h"

#include <cstdio>

namespace app {

// Picks the action by the exact number of arguments and the first word; whatever fits no form gets
// the usage text and status 2. A written value is stored as text, so 42 is kept as a string.
// Changes count only once synchronize has succeeded, and a failure of either step is reported with
// the store's path and last error.
int defaultsCommand(const GlobalOptions&, const Args& args)
{
    constexpr const char* DefaultsUsage = "defaults read [KEY] | write KEY VALUE | delete KEY";
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    if (args.size() == 1 && args[0] == "read") {
        std::printf("%s\n", defaults.dictionaryRepresentation()->descriptionUTF8().c_str());
        return 0;
    }
    if (args.size() == 2 && args[0] == "read") {
        auto value = defaults.objectForKey(args[1]);
        if (!value)
            return failure("no setting " + args[1] + " in " + defaults.storePath());
        std::printf("%s\n", value->descriptionUTF8().c_str());
        return 0;
    }
    if (args.size() == 3 && args[0] == "write") {
        auto value = platform::String::fromUTF8(args[2]);
        if (!value)
            return failure("the value is not UTF-8 text");
        if (!defaults.setObject_forKey(value, args[1]) || !defaults.synchronize())
            return failure("cannot write " + defaults.storePath() + ": " + defaults.lastError());
        return 0;
    }
    if (args.size() == 2 && args[0] == "delete") {
        // Checked first so that deleting an unknown key is a failure with status 1 and the store
        // is not rewritten.
        if (!defaults.objectForKey(args[1]))
            return failure("no setting " + args[1] + " in " + defaults.storePath());
        if (!defaults.removeObjectForKey(args[1]) || !defaults.synchronize())
            return failure("cannot write " + defaults.storePath() + ": " + defaults.lastError());
        return 0;
    }
    return usage(DefaultsUsage);
}

} // namespace app
