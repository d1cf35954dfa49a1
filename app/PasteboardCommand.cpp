// ferrule pb: looking at and editing pasteboards from the shell.

#include "app/Commands.h"

#include "platform/pasteboard/Pasteboard.h"

#include <cstdio>
#include <unistd.h>

namespace app {

namespace {

constexpr const char* PbUsage = "pb list | types NAME | declare NAME TYPE... | write NAME TYPE [TEXT] | read NAME TYPE | remove NAME";

Ref<platform::Pasteboard> named(const std::string& name)
{
    return platform::Pasteboard::pasteboardWithName(*platform::String::with(name));
}

// A name finds a pasteboard and makes one when missing: a command that only
// reads asks the store's list first, so it leaves nothing behind.
// FIXME: one removed between the two steps is made again; the store has no
// lookup that does not create.
Ref<platform::Pasteboard> existing(const std::string& name)
{
    auto wanted = platform::String::with(name);
    if (!platform::Pasteboard::allNames()->containsObject(wanted.get()))
        return {};
    return platform::Pasteboard::pasteboardWithName(*wanted);
}

int noSuchPasteboard(const std::string& name)
{
    return failure("there is no pasteboard \"" + name + "\" (`ferrule pb list` shows them)");
}

bool lists(platform::Pasteboard& pb, const std::string& type)
{
    auto types = pb.types();
    return types && types->containsObject(platform::String::with(type).get());
}

} // namespace

int pasteboardCommand(const GlobalOptions&, const Args& args)
{
    if (args.empty())
        return usage(PbUsage);
    const std::string& verb = args[0];
    if (verb == "list" && args.size() == 1) {
        auto names = platform::Pasteboard::allNames();
        for (auto& n : *names)
            std::printf("%s\n", n->descriptionUTF8().c_str());
        return 0;
    }
    bool namesOne = verb == "types" || verb == "declare" || verb == "write" || verb == "read" || verb == "remove";
    if (namesOne && args.size() >= 2 && args[1].empty())
        return failure("a pasteboard name may not be empty");
    if (verb == "types" && args.size() == 2) {
        auto pb = existing(args[1]);
        if (!pb)
            return noSuchPasteboard(args[1]);
        auto types = pb->types();
        for (auto& t : *types)
            std::printf("%s\n", t->descriptionUTF8().c_str());
        return 0;
    }
    if (verb == "declare" && args.size() >= 2) {
        auto types = platform::MutableArray::array();
        for (size_t i = 2; i < args.size(); ++i)
            types->addObject(platform::String::with(args[i]));
        named(args[1])->declareTypes_owner(*types, nullptr);
        return 0;
    }
    if (verb == "write" && (args.size() == 3 || args.size() == 4)) {
        // A new pasteboard lists no type, so a write to a missing one fails:
        // it must not make one on the way.
        auto pb = existing(args[1]);
        auto type = platform::String::with(args[2]);
        // As the platform does, a write does not declare the type first.
        if (!pb || !lists(*pb, args[2]))
            return failure("the pasteboard \"" + args[1] + "\" does not list the type \"" + args[2] + "\"; declare it first with `ferrule pb declare`");
        bool ok = args.size() == 4 ? pb->setData_forType(*platform::Data::withBytes(args[3]), *type) : pb->writeFromFileDescriptor_forType(STDIN_FILENO, *type);
        return ok ? 0 : failure("the pasteboard \"" + args[1] + "\" refused the value for \"" + args[2] + "\"");
    }
    if (verb == "read" && args.size() == 3) {
        auto pb = existing(args[1]);
        if (!pb)
            return noSuchPasteboard(args[1]);
        if (!lists(*pb, args[2]))
            return failure("the pasteboard \"" + args[1] + "\" does not list the type \"" + args[2] + "\"");
        if (!pb->readForType_toFileDescriptor(*platform::String::with(args[2]), STDOUT_FILENO))
            return failure("the pasteboard \"" + args[1] + "\" has no value for \"" + args[2] + "\"");
        return 0;
    }
    if (verb == "remove" && args.size() == 2) {
        if (auto pb = existing(args[1]))
            pb->releaseGlobally();
        return 0;
    }
    return usage(PbUsage);
}

} // namespace app
