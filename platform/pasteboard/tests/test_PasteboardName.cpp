/*
 * Checks that whatever name a pasteboard is given becomes a folder name of its own inside the
 * store. The first test looks only at the encoding, the second takes the same list of awkward
 * names through real pasteboards and then walks the directories they left, and the last one fakes
 * a clash between two long names. The expected folder is computed with encode and probeFolder,
 * where probe 0 is the first candidate and probe 1 the next.
 */
#include "platform/pasteboard/PasteboardName.h"
#include "platform/pasteboard/PasteboardState.h"
#include "platform/pasteboard/PasteboardTypes.h"
#include "PasteboardTestSupport.h"

#include "platform/pasteboard/Pasteboard.h"

#include <climits>
#include <dirent.h>
#include <set>

using namespace platform;
using namespace platform::pasteboard;

// The 255 units include '/', '.' and the control characters. NUL is left out, as the loop starts
// at 1.
static std::u16string binaryName()
{
    std::u16string s;
    for (int c = 1; c < 256; ++c)
        s += char16_t(c);
    return s;
}

// Names that must stay inside the store, each with its own folder.
static std::vector<std::u16string> strangeNames()
{
    // Several entries are pairs that a careless encoding would merge: "%41" is "A" once
    // percent-escapes are undone, and the two names of 4096 units differ only in the last one, so
    // cutting them short would make them equal.
    return {
        u"", u"/", u".", u"..", u"../x", u"../../etc", u"a/b", u"/etc/passwd", u"%41", u"A", u"~", u"n", u"hx~0",
        std::u16string(4096, u'x'), std::u16string(4095, u'x') + u"y", std::u16string(4096, u'/'), binaryName(),
        u"Gr\u00fc\u00dfe \u65e5\u672c", std::u16string(1, char16_t(0xd800)), // a lone surrogate
    };
}

TEST(PasteboardName, EveryNameIsOneSafeComponent)
{
    std::set<std::string> seen;
    for (auto& name : strangeNames()) {
        auto e = PasteboardName::encode(name);
        std::string folder = PasteboardName::probeFolder(e, 0);
        EXPECT_EQ(folder.find('/'), std::string::npos) << folder;
        EXPECT_NE(folder, ".");
        EXPECT_NE(folder, "..");
        EXPECT_NE(folder[0], '.'); // the store's own entries start with "."
        // With NAME_MAX at 255 on Linux, the folder for probe 0 may take at most 243 bytes.
        EXPECT_LE(folder.size() + 12, size_t(NAME_MAX)) << "room for the probe number";
        EXPECT_EQ(folder.find('\0'), std::string::npos);
            EXPECT_TRUE(seen.insert(folder).second) << "two names share " << folder;
    }
}

class PasteboardNameStore : public pbtest::RuntimeDirectoryTest { };

TEST_F(PasteboardNameStore, StrangeNamesStayInsideTheStoreAndApart)
{
    auto names = strangeNames();
    // All names are written before the first is read. If names 3 and 7 shared a folder, the later
    // write would win and name 3 would read back "7".
    for (size_t i = 0; i < names.size(); ++i) {
        auto pb = Pasteboard::pasteboardWithName(*String::fromUTF16(names[i]));
        pb->declareTypes_owner(*Array::of({ S("t") }), {});
        ASSERT_TRUE(pb->setString_forType(*S(std::to_string(i)), *S("t")));
    }
    // Each reads back its own value, so no two names share a folder.
    for (size_t i = 0; i < names.size(); ++i) {
        auto pb = Pasteboard::pasteboardWithName(*String::fromUTF16(names[i]));
        auto s = pb->stringForType(*S("t"));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->utf8(), std::to_string(i));
    }
    // Nothing but the store in the runtime directory, nothing but folders in it.
    std::vector<std::string> top;
    for (auto& e : std::filesystem::directory_iterator(m_root))
        top.push_back(e.path().filename());
    EXPECT_EQ(top, std::vector<std::string> { "run" });
    std::vector<std::string> runtime;
    for (auto& e : std::filesystem::directory_iterator(m_runtime))
        runtime.push_back(e.path().filename());
    EXPECT_EQ(runtime, std::vector<std::string> { "pasteboards" });
    size_t folders = 0;
    for (auto& e : std::filesystem::directory_iterator(store())) {
        // Entries such as ".lock" belong to the store itself and are not counted as pasteboards.
        if (e.path().filename().string()[0] == '.')
            continue;
        EXPECT_TRUE(e.is_directory()) << e.path();
        ++folders;
    }
    EXPECT_EQ(folders, names.size());
    // Where "../../etc" would lead if the raw name were appended to the store's path: up past
    // "pasteboards" and "run" into the root.
    EXPECT_FALSE(std::filesystem::exists(m_root + "/etc"));

    std::vector<std::u16string> listed;
    auto all = Pasteboard::allNames();
    for (auto& n : *all)
        listed.push_back(cast<String>(n)->units());
    // The expected list is sorted by UTF-16 unit, so allNames must give that order and return each
    // name unchanged, the lone surrogate included. Sorting waits until here because the loops
    // above use the index as the value.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(listed, names);
}

TEST_F(PasteboardNameStore, AHashedFolderHoldingAnotherNameIsNotShared)
{
    // Stands in for a hash collision: the folder a long name hashes to holds
    // another name, as if that name had the same hash and came first.
    std::u16string name(300, u'q');
    // Going through the API first gives the folder its usual contents, so that only the state file
    // has to be replaced below.
    auto first = Pasteboard::pasteboardWithName(*String::fromUTF16(name));
    first->declareTypes_owner(*Array::of({ S("t") }), {});
    first->setString_forType(*S("the other one's"), *S("t"));
    std::string folder = store() + "/" + PasteboardName::probeFolder(PasteboardName::encode(name), 0);
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    PasteboardState other;
    other.generation = 1;
    // 301 units against 300, so the stored name cannot equal the one looked up.
    other.name = std::u16string(300, u'q') + u"?";
    std::string bytes = other.serialize();
    FILE* f = std::fopen((folder + "/state").c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);

    auto second = Pasteboard::pasteboardWithName(*String::fromUTF16(name));
    EXPECT_EQ(second->types()->count(), 0u) << "got the other name's folder";
    EXPECT_TRUE(std::filesystem::is_directory(store() + "/" + PasteboardName::probeFolder(PasteboardName::encode(name), 1)));
    // And it keeps finding its own folder afterwards.
    second->declareTypes_owner(*Array::of({ S("t") }), {});
    second->setString_forType(*S("mine"), *S("t"));
    // A new lookup has to pass over probe 0 again and settle on probe 1, where "mine" was written.
    EXPECT_EQ(Pasteboard::pasteboardWithName(*String::fromUTF16(name))->stringForType(*S("t"))->utf8(), "mine");
}
