/*
 * Exercises Bundle on the prepared bundles under IO_TEST_BUNDLES, on one damaged bundle made on
 * the spot, and on the test program's own folder. Loaded code and registered classes belong to the
 * whole process, so the first test has to run before anything else loads Probe.bundle: it checks
 * that the class is unknown until principalClass() brings it in. Load failures and damaged info
 * are expected as results plus a single message, which StderrCapture collects and occurrences()
 * counts.
 */
#include "StderrCapture.h"
#include "tests/support/TempDir.h"

#include "platform/core/Class.h"
#include "platform/core/Number.h"
#include "platform/io/Bundle.h"
#include "platform/io/Path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using platform::testing::StderrCapture;
using testsupport::TempDir;

namespace {

const std::string bundles = IO_TEST_BUNDLES;
const std::string probePath = bundles + "/Probe.bundle";

// Moves on by one character after each hit, so overlapping matches count: "aa" is found twice in
// "aaa".
size_t occurrences(const std::string& text, const std::string& needle)
{
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(Bundle, ProjectBundleLoadsAndItsPrincipalClassAnswers)
{
    auto probe = Bundle::bundleWithPath(probePath);
    ASSERT_TRUE(probe);
    EXPECT_FALSE(probe->isLoaded());
    EXPECT_EQ(Class::named("IOProbePrincipal"), nullptr) << "the class comes with the bundle's code";

    // No load() comes before this call: asking for the principal class is expected to load the
    // code by itself, which the next checks confirm.
    const Class* principal = probe->principalClass();
    ASSERT_NE(principal, nullptr) << probe->loadError();
    EXPECT_TRUE(probe->isLoaded());
    EXPECT_EQ(principal->name(), "IOProbePrincipal");
    // Compares pointers, not names. A second registry inside the bundle's library could hold a
    // class of the same name, but not the same object.
    EXPECT_EQ(principal, Class::named("IOProbePrincipal")) << "one runtime registry for the bundle and the host";

    auto answer = cast<Number>(principal->performClassMethod("answer"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->intValue(), 42);
    auto instance = principal->createInstance();
    ASSERT_TRUE(instance);
    EXPECT_TRUE(instance->respondsToSelector("greet:"));
    EXPECT_FALSE(instance->respondsToSelector("missing:"));
    // The probe's method raises its per-instance counter before it formats the text, so the first
    // greeting of a new instance ends in (1).
    auto greeting = cast<String>(instance->perform("greet:", { S("world") }));
    ASSERT_TRUE(greeting);
    EXPECT_EQ(greeting->utf8(), "hello world (1)");

    // The class method looks itself up by the address of a variable in the bundle's library, so
    // this checks the way from a code address back to the bundle's folder.
    auto own = cast<String>(principal->performClassMethod("bundlePath"));
    ASSERT_TRUE(own) << "the bundle's code finds its own bundle";
    EXPECT_EQ(own->utf8(), probePath);

    EXPECT_TRUE(probe->load()) << "loading twice is a no-op";
    EXPECT_EQ(probe->classNamed("IOProbePrincipal"), principal);
    EXPECT_EQ(probe->classNamed("NoSuchClass"), nullptr);
}

TEST(Bundle, LayoutAndInfo)
{
    auto probe = Bundle::bundleWithPath(probePath);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->bundlePath()->utf8(), probePath);
    EXPECT_EQ(probe->resourcePath()->utf8(), probePath + "/Contents/Resources");
    EXPECT_EQ(probe->builtInPlugInsPath()->utf8(), probePath + "/Contents/PlugIns");
    EXPECT_EQ(probe->privateFrameworksPath()->utf8(), probePath + "/Contents/Frameworks");
    ASSERT_TRUE(probe->executablePath());
    EXPECT_EQ(probe->executablePath()->utf8(), probePath + "/Contents/Linux/Probe.so");
    EXPECT_EQ(probe->bundleIdentifier()->utf8(), "org.ferrule.tests.Probe");
    EXPECT_EQ(probe->version()->utf8(), "1.2.3");
    EXPECT_EQ(cast<String>(probe->objectForInfoDictionaryKey("NSPrincipalClass"))->utf8(), "IOProbePrincipal");
    EXPECT_FALSE(probe->objectForInfoDictionaryKey("NoSuchKey"));
}

TEST(Bundle, OnePathOneObject)
{
    auto probe = Bundle::bundleWithPath(probePath);
    // Each spelling leads to the same folder: a trailing slash, a doubled slash, a "." with
    // "Contents/.." cancelling out, and a step up from the bundles folder and back in through its
    // last component. The comparison is between object references, so equal paths in two separate
    // objects would fail.
    for (std::string variant : { probePath + "/", bundles + "//Probe.bundle", bundles + "/./Probe.bundle/Contents/..", bundles + "/../" + lastPathComponent(bundles) + "/Probe.bundle" })
        EXPECT_EQ(Bundle::bundleWithPath(variant), probe) << variant;
    // With a null buffer getcwd allocates the result, hence the free below. The working directory
    // is shared by the whole process and has to be put back for later tests that use relative
    // paths.
    char* cwd = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(bundles.c_str()), 0);
    EXPECT_EQ(Bundle::bundleWithPath("Probe.bundle"), probe) << "a relative path names the same bundle";
    ASSERT_EQ(chdir(cwd), 0);
    free(cwd);
}

TEST(Bundle, NoBundleWhereThereIsNoDirectory)
{
    EXPECT_FALSE(Bundle::bundleWithPath(bundles + "/Missing.bundle"));
    // This path names something inside a bundle folder that is not a directory itself, so it must
    // not give a bundle either.
    EXPECT_FALSE(Bundle::bundleWithPath(bundles + "/Plain.bundle/readme.txt"));
    EXPECT_FALSE(Bundle::bundleWithPath(""));
}

TEST(Bundle, Resources)
{
    auto probe = Bundle::bundleWithPath(probePath);
    std::string resources = probePath + "/Contents/Resources";
    // The type may come with its dot, without it, or as part of the name. Help is found in
    // en.lproj although no directory is given, while Inner is found only when Templates is named,
    // so ordinary subfolders are not searched. An empty name finds nothing, even though files of
    // type txt exist.
    struct Case {
        const char* name;
        const char* type;
        const char* directory;
        std::string expected; // "" for none
    } cases[] = {
        { "SyntaxDefinition", "txt", "", resources + "/SyntaxDefinition.txt" },
        { "SyntaxDefinition", ".txt", "", resources + "/SyntaxDefinition.txt" },
        { "SyntaxDefinition.txt", "", "", resources + "/SyntaxDefinition.txt" },
        { "Help", "txt", "", resources + "/en.lproj/Help.txt" },
        { "Inner", "txt", "Templates", resources + "/Templates/Inner.txt" },
        { "Inner", "txt", "", "" },
        { "SyntaxDefinition", "plist", "", "" },
        { "Missing", "txt", "", "" },
        { "", "txt", "", "" },
    };
    for (const auto& c : cases) {
        auto found = probe->pathForResource_ofType_inDirectory(c.name, c.type, c.directory);
        // A missing resource is turned into an empty string, so the same comparison serves hits
        // and misses.
        EXPECT_EQ(found ? found->utf8() : std::string(), c.expected) << c.name << "." << c.type << " in '" << c.directory << "'";
    }
    EXPECT_TRUE(probe->pathForResource_ofType(S("SyntaxDefinition"), S("txt")));
}

TEST(Bundle, LocalizedStrings)
{
    auto probe = Bundle::bundleWithPath(probePath);
    auto fallback = S("Fallback");
    auto empty = S("");
    auto errors = S("Errors");
    auto missingTable = S("NoSuchTable");
    EXPECT_EQ(probe->localizedStringForKey_value_table(*S("Alert"))->utf8(), "Alert!");
    // The key contains %d and is looked up as plain text; the placeholder comes back unfilled in
    // the translation, for the caller to format.
    EXPECT_EQ(probe->localizedStringForKey_value_table(*S("Ruby service failed with error: %d."), nullptr, nullptr)->utf8(),
        "The Ruby service failed (%d).");
    // For an unknown key the given value is returned; when that value is empty, as on the next
    // line, the key itself is.
    EXPECT_EQ(probe->localizedStringForKey_value_table(*S("Unknown"), fallback.get())->utf8(), "Fallback");
    EXPECT_EQ(probe->localizedStringForKey_value_table(*S("Unknown"), empty.get())->utf8(), "Unknown");
    EXPECT_EQ(probe->localizedStringForKey_value_table(*S("Timeout"), nullptr, errors.get())->utf8(), "Took too long");
    EXPECT_EQ(probe->localizedStringForKey_value_table(*S("Alert"), nullptr, errors.get())->utf8(), "Alert") << "tables are separate";
    EXPECT_EQ(probe->localizedStringForKey_value_table(*S("Alert"), nullptr, missingTable.get())->utf8(), "Alert");
}

TEST(Bundle, LoadFailuresAreResultsLoggedOnce)
{
    auto broken = Bundle::bundleWithPath(bundles + "/Broken.bundle");
    ASSERT_TRUE(broken);
    StderrCapture capture;
    // Three attempts fall inside this capture, two load() calls and one principalClass(), yet one
    // message is expected: a failure is remembered and not logged again.
    EXPECT_FALSE(broken->load());
    EXPECT_FALSE(broken->load());
    EXPECT_EQ(broken->principalClass(), nullptr);
    EXPECT_FALSE(broken->isLoaded());
    std::string log = capture.finish();
    EXPECT_FALSE(broken->loadError().empty());
    EXPECT_EQ(occurrences(log, "Error loading bundle"), 1u) << log;
    EXPECT_NE(log.find(broken->loadError()), std::string::npos) << "the loader's own text is logged";

    auto plain = Bundle::bundleWithPath(bundles + "/Plain.bundle");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->executablePath());
    // Only keeps the expected message out of the test output; its text is dropped, and the reason
    // is checked through loadError().
    StderrCapture quiet;
    EXPECT_FALSE(plain->load());
    quiet.finish();
    EXPECT_NE(plain->loadError().find("no executable"), std::string::npos);
    EXPECT_EQ(plain->resourcePath()->utf8(), bundles + "/Plain.bundle") << "a plain folder is its own resources";
    EXPECT_EQ(plain->infoDictionary()->count(), 0u);
}

TEST(Bundle, DamagedInfoIsEmptyAndSaidOnce)
{
    TempDir dir;
    ::mkdir((dir / "Bad.bundle").c_str(), 0755);
    ::mkdir((dir / "Bad.bundle/Contents").c_str(), 0755);
    // The key element is never closed, so the property list cannot be parsed.
    dir.write("Bad.bundle/Contents/Info.plist", "<plist><dict><key>unterminated");
    auto bad = Bundle::bundleWithPath(dir / "Bad.bundle");
    ASSERT_TRUE(bad);
    StderrCapture capture;
    // Three questions that need the info dictionary follow, and a single mention of Info.plist in
    // the log shows that the file is not parsed and reported anew for each.
    EXPECT_EQ(bad->infoDictionary()->count(), 0u);
    EXPECT_FALSE(bad->bundleIdentifier());
    EXPECT_FALSE(bad->version());
    std::string log = capture.finish();
    EXPECT_EQ(occurrences(log, "Info.plist"), 1u) << log;
}

TEST(Bundle, MainBundleIsTheExecutablesFolder)
{
    auto main = Bundle::mainBundle();
    ASSERT_TRUE(main);
    EXPECT_EQ(main, Bundle::mainBundle());
    std::string exe = main->executablePath()->utf8();
    EXPECT_EQ(lastPathComponent(exe), "test_bundle");
    EXPECT_EQ(main->bundlePath()->utf8(), deletingLastPathComponent(exe));
    EXPECT_TRUE(main->isLoaded());
    EXPECT_TRUE(main->load());
    EXPECT_EQ(Bundle::bundleWithPath(main->bundlePath()), main);
    // occurrences() is compiled into the test program and not into a loaded library, so its
    // address must lead to the main bundle.
    EXPECT_EQ(Bundle::bundleContainingAddress(reinterpret_cast<const void*>(&occurrences)), main);

    EXPECT_FALSE(main->bundleIdentifier());
    main->setObject_forInfoDictionaryKey(S("org.ferrule.host"), "CFBundleIdentifier");
    EXPECT_EQ(main->bundleIdentifier()->utf8(), "org.ferrule.host");
    // Replaces the whole dictionary, where the call before set one key. The identifier set above
    // is therefore gone again, as the last check shows.
    main->setInfoDictionary(*Dictionary::of({ { S("CFBundleVersion"), S("9") } }));
    EXPECT_EQ(main->version()->utf8(), "9");
    EXPECT_FALSE(main->bundleIdentifier());
}
