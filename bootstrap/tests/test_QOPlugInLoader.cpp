/*
 * Runs the plug-in loader over fixture bundles and checks which ones it offers to its delegate,
 * which ones it loads and what it logs. The delegates are platform objects whose operations are
 * registered by selector during static initialisation, before any test runs. They write down the
 * paths they are given, and the tests compare those lists with the expected ones. The fixture
 * points the default log at a file in a temporary directory, so the progress lines can be read
 * back as a second witness. The last test runs the loader twice with one delegate that first
 * collects candidates and then admits only the chosen ones.
 */
#include "tests/support/TempDir.h"

#include "bootstrap/QOLog.h"
#include "bootstrap/QOPlugInLoader.h"
#include "bootstrap/QOVersion.h"

#include "platform/core/Class.h"
#include "platform/core/Number.h"
#include "platform/io/Bundle.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace platform;
using namespace QuoinObj;
using testsupport::TempDir;

namespace {

const std::string plugins = ZZ_PLUGINS;
// Both directories hold an Alpha.plugin, which gives the duplicate the last test needs. These
// strings are built from plugins, so they must stay below it: initialisation follows the order of
// definition.
const std::string first = plugins + "/first", second = plugins + "/second";

std::string pathOf(const Ref<Object>& object)
{
    // The loader can hand over something that is not a Bundle, as it does for a plain file. The
    // fixed text keeps such a call visible in the recorded lists.
    auto* bundle = as<Bundle>(object);
    return bundle ? bundle->bundlePath()->utf8() : "(none)";
}

// A delegate with both operations, refusing the paths it is told to.
class Recorder : public Object {
public:
    std::vector<std::string> asked, told;
    // Compared with the text pathOf gives, so the entry "(none)" refuses whatever is not a bundle.
    std::set<std::string> refused;
};

// A delegate that only wants to hear of loads.
class Listener : public Object {
public:
    std::vector<std::string> told;
};

// The constant exists only so that its initialiser runs; the lambda registers the classes as a
// side effect.
const bool delegatesRegistered = [] {
    Class::define<Recorder>("ZZRecorder")
        .method<Recorder>("shouldLoadPlugIn:", [](Recorder& self, Arguments args) -> Ref<Object> {
            std::string path = pathOf(args[0]);
            self.asked.push_back(path);
            return Number::withBool(!self.refused.count(path));
        })
        .method<Recorder>("didLoadPlugIn:", [](Recorder& self, Arguments args) -> Ref<Object> {
            self.told.push_back(pathOf(args[0]));
            return {};
        });
    // Leaving out shouldLoadPlugIn: is the point of this class: it lets a test show what the
    // loader does when it cannot ask.
    Class::define<Listener>("ZZListener").method<Listener>("didLoadPlugIn:", [](Listener& self, Arguments args) -> Ref<Object> {
        self.told.push_back(pathOf(args[0]));
        return {};
    });
    return true;
}();

// The default log into a file at the debug threshold, for the progress lines.
class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override { QOLog::setDefaultLog(QOLog::logWithPath_andThreshold(S(dir / "loader.log"), QOLog::Debug)); }
    // Runs before the member dir is destroyed, so the default log is replaced while its file's
    // directory still exists.
    void TearDown() override { QOLog::setDefaultLog(nullptr); }

    // Reads the whole file again on each call, so the result grows during a test. A last line
    // without a line break is not counted, and lines without the debug mark are skipped. The 5 is
    // the length of "[D]: ".
    std::vector<std::string> logged()
    {
        std::vector<std::string> messages;
        std::string text = dir.read("loader.log");
        for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
            std::string line = text.substr(at, nl - at);
            size_t mark = line.find("[D]: ");
            if (mark != std::string::npos)
                messages.push_back(line.substr(mark + 5));
        }
        return messages;
    }

    TempDir dir;
};

using Paths = std::vector<std::string>;

} // namespace

TEST_F(LoaderTest, ExtensionRules)
{
    // A directory apart from the fixture's dir, so that loader.log is not among the scanned
    // entries.
    TempDir entries;
    for (const char* folder : { "Tool.PLUGIN", "Tool.plugin.bak", "noext", "y.other" })
        std::filesystem::create_directory(entries / folder);
    entries.write("x.plugin", "not a bundle");

    auto recorder = make<Recorder>();
    // A null type falls back to "plugin". Of the five entries only x.plugin then matches:
    // Tool.PLUGIN differs in case and the last extension of Tool.plugin.bak is "bak".
    auto loader = QOPlugInLoader::loaderForPlugInType_delegate(nullptr, recorder);
    EXPECT_EQ(loader->type()->utf8(), "plugin");
    recorder->refused = { "(none)" };
    loader->loadPlugInsFromDirectory(*S(entries.path()));
    EXPECT_EQ(recorder->asked, Paths({ "(none)" })) << "a readable plain file is handed on as the platform made it";
    EXPECT_TRUE(recorder->told.empty());

    recorder->asked.clear();
    loader->setType(S(""));
    EXPECT_EQ(loader->type()->utf8(), "") << "an empty type is a value";
    // Refusing the expected entry lets the test see the question without going on to a load. With
    // an empty type the entry without an extension matches.
    recorder->refused = { entries / "noext" };
    loader->loadPlugInsFromDirectory(*S(entries.path()));
    EXPECT_EQ(recorder->asked, Paths({ entries / "noext" }));

    recorder->asked.clear();
    loader->setType(S("PLUGIN"));
    recorder->refused = { entries / "Tool.PLUGIN" };
    loader->loadPlugInsFromDirectory(*S(entries.path() + "/"));
    EXPECT_EQ(recorder->asked, Paths({ entries / "Tool.PLUGIN" })) << "a trailing separator still finds it";

    // With no delegate refusing, the plain file goes all the way through.
    auto listener = make<Listener>();
    loader = QOPlugInLoader::loaderForPlugInType_delegate(nullptr, listener);
    loader->loadPlugInsFromDirectory(*S(entries.path()));
    EXPECT_EQ(listener->told, Paths({ "(none)" }));
    EXPECT_EQ(logged().back(), "Loading plug-in: (null)");
}

TEST_F(LoaderTest, SearchOrderAndDelegateConsent)
{
    auto recorder = make<Recorder>();
    recorder->refused = { first + "/Beta.plugin" };
    auto loader = QOPlugInLoader::loaderForPlugInType_delegate(S("plugin"), recorder);
    // The missing directory in the middle must not stop the search: it still gets a scanning line
    // but leads to no question.
    loader->loadPlugInsFromSearchPath(*Array::of({ S(first), S(plugins + "/missing"), S(second) }));

    ASSERT_EQ(recorder->asked.size(), 3u);
    // The order inside one directory is not relied on, so the first two questions are compared as
    // a set. Only the order between directories is checked.
    std::set<std::string> fromFirst(recorder->asked.begin(), recorder->asked.begin() + 2);
    EXPECT_EQ(fromFirst, std::set<std::string>({ first + "/Alpha.plugin", first + "/Beta.plugin" }));
    EXPECT_EQ(recorder->asked[2], second + "/Alpha.plugin") << "earlier directories first";
    EXPECT_EQ(recorder->told, Paths({ first + "/Alpha.plugin", second + "/Alpha.plugin" })) << "no word of the refused one";

    EXPECT_NE(Class::named("ZZAlphaOld"), nullptr) << "the code was loaded";
    EXPECT_NE(Class::named("ZZAlphaNew"), nullptr);
    // Relies on Beta.plugin not having been loaded earlier in this process. The next test does
    // load it, so the order of the two matters.
    EXPECT_EQ(Class::named("ZZBeta"), nullptr);
    EXPECT_FALSE(Bundle::bundleWithPath(first + "/Beta.plugin")->isLoaded());

    auto lines = logged();
    Paths scans, loads;
    // rfind with position 0 can match only at the start, which makes it a prefix test. Everything
    // else lands in loads, so an unexpected message fails the comparison below.
    for (const auto& line : lines)
        (line.rfind("Scanning", 0) == 0 ? scans : loads).push_back(line);
    EXPECT_EQ(scans, Paths({ "Scanning directory " + first + "...", "Scanning directory " + plugins + "/missing...", "Scanning directory " + second + "..." }));
    EXPECT_EQ(loads, Paths({ "Loading plug-in: " + first + "/Alpha.plugin", "Loading plug-in: " + second + "/Alpha.plugin" }));

    // No record is kept: a second run asks again.
    loader->loadPlugInsFromSearchPath(*Array::of({ S(second) }));
    // Three questions from the first run and one more for the second directory's Alpha.plugin.
    EXPECT_EQ(recorder->asked.size(), 4u);
}

TEST_F(LoaderTest, ADelegateWithoutConsentHearsOfEveryLoad)
{
    auto listener = make<Listener>();
    auto loader = QOPlugInLoader::loaderForPlugInType_delegate(nullptr, listener);
    loader->loadPlugInsFromDirectory(*S(first));
    // Sorted because the order of entries within a directory is not part of the expectation.
    std::sort(listener->told.begin(), listener->told.end());
    EXPECT_EQ(listener->told, Paths({ first + "/Alpha.plugin", first + "/Beta.plugin" }));
    EXPECT_NE(Class::named("ZZBeta"), nullptr);

    // Without a delegate at all everything of the type is loaded, silently
    // when the log's threshold is above debug.
    size_t before = logged().size();
    // Changes only this test's log; SetUp installs a new one at the debug threshold for the next
    // test.
    QOLog::defaultLog()->setThreshold(QOLog::Info);
    QOPlugInLoader::loaderForPlugInType_delegate(nullptr, nullptr)->loadPlugInsFromSearchPath(*Array::of({ S(second) }));
    EXPECT_EQ(logged().size(), before);
}

TEST_F(LoaderTest, PlugInsOfABundle)
{
    auto host = Bundle::bundleWithPath(plugins + "/Host.bundle");
    ASSERT_TRUE(host);
    auto recorder = make<Recorder>();
    auto loader = QOPlugInLoader::loaderForPlugInType_delegate(nullptr, recorder);
    // Names are looked up in the bundle's Contents/PlugIns. The missing one is passed over without
    // a question or a log line.
    loader->loadPlugIns_fromBundle(*Array::of({ S("Missing.plugin"), S("Gamma.plugin") }), *host);
    EXPECT_EQ(recorder->asked, Paths({ plugins + "/Host.bundle/Contents/PlugIns/Gamma.plugin" }));
    EXPECT_TRUE(logged() == Paths({ "Loading plug-in: " + plugins + "/Host.bundle/Contents/PlugIns/Gamma.plugin" }));

    loader->loadPlugInsFromBundle(*host);
    // Index 0 is the line left by the first call, checked just above, so the bundle line comes
    // second.
    EXPECT_EQ(logged()[1], "Loading plug-ins from bundle " + plugins + "/Host.bundle");
    // One report from each of the two calls.
    EXPECT_EQ(recorder->told.size(), 2u);
    EXPECT_NE(Class::named("ZZGamma"), nullptr);
}

// What the host does: a first pass collects the candidates of the search
// path without loading any, keeping per bundle identifier the one whose
// CFBundleVersion is higher by QOVersion; a second pass loads only those.
namespace {

class Chooser : public Object {
public:
    std::map<std::string, Ref<Bundle>> best; // by bundle identifier
    // While true, candidates are collected and refused; once false, only the kept bundles are
    // admitted. Switching before a collecting pass would refuse everything, since best would be
    // empty.
    bool choosing = true;
};

const bool chooserRegistered = [] {
    Class::define<Chooser>("ZZChooser").method<Chooser>("shouldLoadPlugIn:", [](Chooser& self, Arguments args) -> Ref<Object> {
        auto* bundle = as<Bundle>(args[0]);
        // Without an identifier there is no key to compare duplicates under, so such an entry is
        // refused in both passes.
        if (!bundle || !bundle->bundleIdentifier())
            return Number::no();
        std::string id = bundle->bundleIdentifier()->utf8();
        // Compared by identity, so the second pass must be given the same Bundle object for a path
        // as the first.
        if (!self.choosing)
            return Number::withBool(self.best[id].get() == bundle);
        auto version = [](const Bundle& b) { return QOVersion::versionWithString(b.version() ? *b.version() : *S("")); };
        // A reference into the map: assigning to kept replaces the stored candidate. A new
        // identifier starts with an empty entry.
        auto& kept = self.best[id];
        // Strictly greater, so with equal versions the bundle found first stays, which favours the
        // earlier directory of the search path.
        if (!kept || version(*bundle)->compare(*version(*kept)) > 0)
            kept = Ref<Bundle>(bundle);
        // Refusing even the new best keeps this pass from loading any code.
        return Number::no();
    });
    return true;
}();

} // namespace

TEST_F(LoaderTest, TheHigherBundleVersionWinsBetweenDuplicates)
{
    auto chooser = make<Chooser>();
    auto loader = QOPlugInLoader::loaderForPlugInType_delegate(nullptr, chooser);
    auto searchPath = Array::of({ S(first), S(second) });
    loader->loadPlugInsFromSearchPath(*searchPath);
    // Checked first because operator[] would add an empty entry for an unknown identifier, and the
    // next line follows the reference.
    ASSERT_EQ(chooser->best.count("org.ferrule.tests.Alpha"), 1u);
    EXPECT_EQ(chooser->best["org.ferrule.tests.Alpha"]->bundlePath()->utf8(), second + "/Alpha.plugin") << "1.10 is above 1.2";
    EXPECT_EQ(chooser->best["org.ferrule.tests.Beta"]->bundlePath()->utf8(), first + "/Beta.plugin");

    chooser->choosing = false;
    auto listener = make<Listener>();
    loader->loadPlugInsFromSearchPath(*searchPath);
    Paths loads;
    // The log covers both passes, but the first refused every bundle, so the loading lines come
    // from the second. The 17 is the length of the prefix.
    for (const auto& line : logged()) {
        if (line.rfind("Loading plug-in: ", 0) == 0)
            loads.push_back(line.substr(17));
    }
    std::sort(loads.begin(), loads.end());
    EXPECT_EQ(loads, Paths({ first + "/Beta.plugin", second + "/Alpha.plugin" }));
}
