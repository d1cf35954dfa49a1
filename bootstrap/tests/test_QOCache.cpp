/*
 * Exercises the file-backed cache through its public calls, with a temporary folder standing in
 * for the user's cache folder. Data goes in under a name, lands in a file of that name, and comes
 * back either as raw bytes or parsed as a property list. The tests fix which failures are silent,
 * which return null and which raise. They also cover names that point outside the folder, and a
 * reader running beside a writer in another process.
 */
#include "tests/support/TempDir.h"

#include "bootstrap/QOCache.h"
#include "bootstrap/QOConstants.h"

#include "platform/core/Array.h"
#include "platform/core/Dictionary.h"
#include "platform/core/Exception.h"
#include "platform/core/Number.h"
#include "platform/io/Path.h"
#include "platform/plist/PropertyList.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using namespace QuoinObj;
using testsupport::TempDir;

namespace {

// Gives the exception's name and, if asked, its reason. The reason string is left untouched when
// nothing is raised.
std::string raisedName(const std::function<void()>& f, std::string* reason = nullptr)
{
    try {
        f();
    } catch (const Exception& e) {
        if (reason)
            *reason = e.reason();
        return e.name();
    }
    return "nothing raised";
}

} // namespace

TEST(QOCache, FolderPaths)
{
    // The tilde, the dots and the trailing slash are all resolved when the cache is built, so the
    // folder is reported in one standard form.
    EXPECT_EQ(make<QOCache>(*S("~/tmp/../cache/"))->cacheFolder()->utf8(), expandTilde("~") + "/cache");
    auto defaultFolder = QOCache::defaultCache()->cacheFolder()->utf8();
    EXPECT_EQ(defaultFolder.rfind(expandTilde("~") + "/Library/Caches/", 0), 0u) << defaultFolder;
    // Compares the references themselves: the default cache is one shared object.
    EXPECT_EQ(QOCache::defaultCache(), QOCache::defaultCache());
}

TEST(QOCache, EntriesReadAndWrite)
{
    TempDir dir;
    auto cache = make<QOCache>(*S(dir / "deep/er/cache"));
    // Reading from a cache whose folder does not exist yet is an ordinary miss.
    EXPECT_FALSE(cache->cacheDataNamed(*S("never")));

    cache->setCacheData_withName(*Data::withBytes("bytes"), *S("blob"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "deep/er/cache")) << "the folder and its parents come with the first write";
    EXPECT_EQ(cache->cacheDataNamed(*S("blob"))->stringView(), "bytes");
    EXPECT_EQ(make<QOCache>(*S(dir / "deep/er/cache/"))->cacheDataNamed(*S("blob"))->stringView(), "bytes") << "a second cache sees it";

    // An empty entry is present with length 0, which is different from the null of a missing one.
    // As a property list it is invalid, so the parsed read raises where a missing entry would
    // return null.
    cache->setCacheData_withName(*Data::empty(), *S("blob"));
    auto empty = cache->cacheDataNamed(*S("blob"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->length(), 0u);
    std::string reason;
    EXPECT_EQ(raisedName([&] { cache->cachedPlistObjectNamed(*S("blob")); }, &reason), QOBadPropertyListFormatException);
    EXPECT_EQ(reason, "Unabled to convert cached data to valid property list object.");

    cache->setCacheData_withName(*Data::withBytes("x"), *S("a/b"));
    EXPECT_FALSE(cache->cacheDataNamed(*S("a/b"))) << "no sub-folder a: nothing written, nothing reported";
    // Only the cache folder itself is created on demand. A name with a slash works once the
    // sub-folder has been made by someone else.
    std::filesystem::create_directory(dir / "deep/er/cache/a");
    cache->setCacheData_withName(*Data::withBytes("x"), *S("a/b"));
    EXPECT_EQ(cache->cacheDataNamed(*S("a/b"))->stringView(), "x");

    dir.write("plain", "");
    // A plain file stands where a parent folder is needed, so creating the folder fails, and this
    // failure does raise.
    auto collides = make<QOCache>(*S(dir / "plain/cache"));
    EXPECT_EQ(raisedName([&] { collides->setCacheData_withName(*Data::withBytes("x"), *S("e")); }), NSInvalidArgumentException);
}

TEST(QOCache, NamesThatLeaveTheFolderAreMissing)
{
    TempDir dir;
    dir.write("secret", "outside");
    auto cache = make<QOCache>(*S(dir / "cache"));
    cache->setCacheData_withName(*Data::withBytes("in"), *S("inside"));
    // The first two names resolve to the file beside the cache, ".." to the parent, and "." and
    // the empty name to the cache folder itself. Reading, writing and invalidating must all ignore
    // them; otherwise invalidate could remove the whole folder.
    for (const char* name : { "../secret", "a/../../secret", "..", ".", "" }) {
        EXPECT_FALSE(cache->cacheDataNamed(*S(name))) << name;
        cache->setCacheData_withName(*Data::withBytes("overwritten"), *S(name));
        cache->invalidate(*S(name));
        EXPECT_EQ(dir.read("secret"), "outside") << name;
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "cache"));
    // The folder "sub" does not exist, so the name has to be resolved as text before the file is
    // opened.
    EXPECT_EQ(cache->cacheDataNamed(*S("sub/../inside"))->stringView(), "in") << "a path that stays inside is fine";
}

TEST(QOCache, WritesAreAtomic)
{
    TempDir dir;
    auto cache = make<QOCache>(*S(dir.path()));
    // Each value is one mebibyte of a single letter, so a partial or mixed entry equals neither of
    // them.
    const std::string a(1 << 20, 'a'), b(1 << 20, 'b');
    cache->setCacheData_withName(*Data::withBytes(a), *S("entry"));
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // The child opens a cache of its own, so the two processes share nothing but the file.
        auto own = make<QOCache>(*S(dir.path()));
        for (int i = 0; i < 200; ++i)
            own->setCacheData_withName(*Data::withBytes(i % 2 ? a : b), *S("entry"));
        _exit(0);
    }
    int torn = 0;
    // The entry was written before the fork, so it must exist at every moment: a null result
    // counts as torn, just like a mixed one.
    for (int i = 0; i < 400; ++i) {
        auto seen = cache->cacheDataNamed(*S("entry"));
        if (!seen || (seen->stringView() != a && seen->stringView() != b))
            ++torn;
    }
    int status = 0;
    // The writer must have finished before the folder is listed, since a write in progress may
    // still own a temporary file.
    waitpid(writer, &status, 0);
    EXPECT_EQ(torn, 0) << "a reader sees one whole entry or the other";
    size_t leftovers = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        leftovers += e.path().filename() != "entry";
    EXPECT_EQ(leftovers, 0u) << "no temporary files stay behind";
}

TEST(QOCache, PropertyListsInEveryFormat)
{
    TempDir dir;
    auto cache = make<QOCache>(*S(dir.path()));
    auto list = Dictionary::of({ { S("name"), S("Ferrule") }, { S("count"), Number::withInt(3) }, { S("items"), Array::of({ S("a"), Number::yes() }) } });
    cache->setCacheData_withName(*PropertyListSerialization::dataFromPropertyList(*list, PropertyListFormat::XML), *S("xml"));
    cache->setCacheData_withName(*PropertyListSerialization::dataFromPropertyList(*list, PropertyListFormat::Binary), *S("binary"));
    // The third format is the plain text style, where parentheses enclose an array and quotes are
    // needed only around the value with a space.
    cache->setCacheData_withName(*Data::withBytes("( one, \"two words\" )"), *S("text"));

    auto fromXML = cache->cachedPlistObjectNamed(*S("xml"));
    auto fromBinary = cache->cachedPlistObjectNamed(*S("binary"));
    ASSERT_TRUE(fromXML);
    EXPECT_TRUE(fromXML->isEqual(list.get()));
    EXPECT_TRUE(fromBinary->isEqual(fromXML.get()));
    EXPECT_TRUE(cache->cachedPlistObjectNamed(*S("text"))->isEqual(Array::of({ S("one"), S("two words") }).get()));
    EXPECT_FALSE(cache->cachedPlistObjectNamed(*S("missing")));
    // The document stops in the middle of a dictionary. Damaged data raises, while the missing
    // entry above just gives null.
    cache->setCacheData_withName(*Data::withBytes("<plist><dict><key>x</key>"), *S("torn"));
    EXPECT_EQ(raisedName([&] { cache->cachedPlistObjectNamed(*S("torn")); }), QOBadPropertyListFormatException);
}

TEST(QOCache, Invalidate)
{
    TempDir dir;
    auto cache = make<QOCache>(*S(dir / "cache"));
    // Clearing a cache that was never written to must not create its folder as a side effect.
    cache->invalidate(); // no folder: nothing happens
    EXPECT_FALSE(dir.exists("cache"));

    cache->setCacheData_withName(*Data::withBytes("1"), *S("one"));
    // A name starting with a dot is an ordinary entry: it survives the removal of another one and
    // goes when everything is cleared.
    cache->setCacheData_withName(*Data::withBytes("2"), *S(".hidden"));
    std::filesystem::create_directories(dir / "cache/sub/deeper");
    cache->invalidate(*S("missing"));
    cache->invalidate(*S("one"));
    EXPECT_FALSE(cache->cacheDataNamed(*S("one")));
    EXPECT_TRUE(cache->cacheDataNamed(*S(".hidden")));
    cache->invalidate(*S("sub"));
    EXPECT_FALSE(dir.exists("cache/sub")) << "a folder entry goes with everything in it";

    std::filesystem::create_directories(dir / "cache/sub2/x");
    // Clearing removes nested folders too, but keeps the cache folder ready for the next write.
    cache->invalidate();
    EXPECT_TRUE(std::filesystem::is_directory(dir / "cache"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "cache"));
}
