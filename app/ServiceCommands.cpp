// ferrule list, new, check and contexts: looking at services and languages.

#include "app/Commands.h"
#include "app/Directories.h"
#include "app/Host.h"

#include "platform/core/Class.h"
#include "platform/core/Number.h"
#include "platform/io/FileManager.h"

#include <cstdio>
#include <sys/stat.h>

namespace app {

namespace {

// Falls back step by step: the plug-in's language name, then its class name, then the bare
// extension when no plug-in handles it. It only looks the plug-in up and does not ask for it to be
// loaded.
std::string languageName(Host& host, const std::string& extension)
{
    const LoadedContext* c = host.contexts().forExtension(extension);
    if (!c)
        return extension;
    return !c->languageName.empty() ? c->languageName : c->className;
}

} // namespace

int listCommand(const GlobalOptions& options, const Args& args)
{
    if (!args.empty())
        return usage("list");
    Host host(options.servicesDirectory);
    // The first call on the library scans the folder. A services folder that cannot be read is a
    // failure, while a default folder not made yet gives an empty list.
    if (const std::string& error = host.library().error(); !error.empty())
        return failure(error);
    const auto& services = host.library().services();
    // Skipped scripts go to standard error, which keeps the table on standard output whole, and
    // they do not change the exit status.
    for (auto& p : host.library().problems())
        std::fprintf(stderr, "ferrule: skipped %s\n", p.c_str());
    if (services.empty()) {
        std::printf("No services in %s. Make one with `ferrule new Group/Label --language rb`.\n", host.library().directory().c_str());
        return 0;
    }
    // The widths start at the lengths of the headings GROUP, LABEL and LANGUAGE, and grow with the
    // longest value: labels of 4 and 9 bytes give a label column of 9. Sizes are in bytes, as
    // printf counts its padding.
    size_t wGroup = 5, wLabel = 5, wLanguage = 8;
    for (auto& s : services) {
        wGroup = std::max(wGroup, s->collection()->name()->utf8().size());
        wLabel = std::max(wLabel, s->label()->utf8().size());
        wLanguage = std::max(wLanguage, languageName(host, s->extension()).size());
    }
    // A width passed through * must be an int, hence the casts from size_t.
    std::printf("%-*s  %-*s  %-*s  %s\n", int(wGroup), "GROUP", int(wLabel), "LABEL", int(wLanguage), "LANGUAGE", "TIME LIMIT");
    for (auto& s : services)
        std::printf("%-*s  %-*s  %-*s  %ds\n", int(wGroup), s->collection()->name()->utf8().c_str(), int(wLabel), s->label()->utf8().c_str(), int(wLanguage),
            languageName(host, s->extension()).c_str(), s->timeout());
    return 0;
}

int newCommand(const GlobalOptions& options, const Args& args)
{
    constexpr const char* NewUsage = "new GROUP/LABEL --language EXT";
    std::string newName, language;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--language" && i + 1 < args.size())
            language = args[++i];
        else if (args[i].starts_with("--") || !newName.empty())
            return usage(NewUsage);
        else
            newName = args[i];
    }
    size_t slash = newName.find('/');
    // Exactly one slash with text on both sides: "Text/Sort" passes, while "Text", "/Sort",
    // "Text/" and "a/b/c" do not. Both parts are therefore non-empty when their first characters
    // are read below.
    if (newName.empty() || language.empty() || slash == std::string::npos || slash == 0 || slash + 1 == newName.size() || newName.find('/', slash + 1) != std::string::npos)
        return usage(NewUsage);
    std::string group = newName.substr(0, slash), label = newName.substr(slash + 1);
    // The library passes over names that begin with a dot, so such a service would never be
    // listed. This also keeps ".." from leading out of the services folder.
    if (group[0] == '.' || label[0] == '.' || group == ".." || label == "..")
        return failure("a group or label may not begin with '.'");

    Host host(options.servicesDirectory);
    std::string error;
    // The plug-in is loaded before anything is made on disk, so an unknown language leaves no
    // empty group folder behind.
    const LoadedContext* context = host.loadedContext(language, &error);
    if (!context) {
        std::string known;
        for (auto& e : host.contexts().extensions())
            known += (known.empty() ? "" : ", ") + e;
        return failure(error + " (known: " + known + ")");
    }
    // The starting text comes from the plug-in's own class, so each language supplies its own
    // template.
    auto text = platform::cast<platform::String>(context->principalClass->performClassMethod("scriptTemplate"));
    if (!text)
        return failure(context->className + " has no script template");
    std::string dir = options.servicesDirectory + "/" + group;
    if (std::string error = makeDirectories(dir); !error.empty())
        return failure(error);
    std::string path = dir + "/" + label + "." + language;
    auto& fm = *platform::FileManager::defaultManager();
    // Checked before writing, so that a script already there is not replaced by the template.
    if (fm.fileExistsAtPath(path))
        return failure(path + " already exists");
    auto bytes = text->utf8();
    if (!fm.writeToFile_atomically(std::string_view(bytes), path, true))
        return failure("cannot write " + path + ": " + fm.lastError());
    // Only the path goes to standard output, so a shell can hand it straight to an editor.
    std::printf("%s\n", path.c_str());
    return 0;
}

int checkCommand(const GlobalOptions& options, const Args& args)
{
    if (args.size() != 1)
        return usage("check SERVICE");
    Host host(options.servicesDirectory);
    std::string error;
    auto service = host.library().find(args[0], &error);
    if (!service)
        return failure(error);
    auto context = host.contextFor(service, &error);
    if (!context)
        return failure(error);
    // The context does the checking, and only its yes or no is used here for the exit status.
    if (context->checkSyntax())
        return 0;
    return failure(service->identifier() + " has errors (the alert said which)");
}

int contextsCommand(const GlobalOptions& options, const Args& args)
{
    if (!args.empty())
        return usage("contexts");
    Host host(options.servicesDirectory);
    host.contexts().loadAll();
    // The numbers are least widths: a longer name pushes the rest of its line along and is not
    // cut.
    for (auto& c : host.contexts().contexts())
        std::printf(".%-6s %-10s %-12s %s\n", c.extension.c_str(), languageName(host, c.extension).c_str(), c.className.c_str(), c.bundle->bundlePath()->utf8().c_str());
    for (auto& h : host.application().helpFolders())
        std::printf("help: %s: %s\n", h.menuTitle.c_str(), h.path.c_str());
    return 0;
}

} // namespace app
