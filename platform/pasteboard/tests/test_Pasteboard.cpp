/*
 * Exercises pasteboards through their public calls while looking at, and at times damaging, the
 * files underneath. Each test gets an empty store, takes handles by name, declares types, writes
 * values and reads them back, often through a second handle or a helper process, because the
 * contents belong to the name on disk and not to the handle. Declaring comes before writing: it
 * replaces the list and drops the old values. Tests that could block on a pipe or FIFO put the
 * other end on a thread.
 */
#include "PasteboardTestSupport.h"

#include "platform/core/Exception.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/pasteboard/PasteboardTypes.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <random>
#include <thread>

using namespace platform;

// Adds two views of a pasteboard: the type list as the API reports it, and the file names its
// folder holds on disk.
class PasteboardTest : public pbtest::RuntimeDirectoryTest {
protected:
    static std::vector<std::string> typesOf(Pasteboard& pb)
    {
        std::vector<std::string> out;
        auto types = pb.types();
        for (auto& t : *types)
            out.push_back(cast<String>(t)->utf8());
        return out;
    }
    std::vector<std::string> filesOf(const std::string& folder)
    {
        std::vector<std::string> out;
        for (auto& e : std::filesystem::directory_iterator(store() + "/" + folder))
            out.push_back(e.path().filename());
        // Directory order is unspecified; sorting lets tests compare by position.
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(PasteboardTest, DeclareWriteAndRead)
{
    auto pb = Pasteboard::pasteboardWithName(*S("clip"));
    EXPECT_EQ(pb->name()->utf8(), "clip");
    EXPECT_TRUE(typesOf(*pb).empty());
    EXPECT_FALSE(pb->dataForType(*S(NSStringPboardType)));

    // The string type is given twice on purpose: the list keeps the first of equal entries and the
    // order of the rest, so three names become two.
    int first = pb->declareTypes_owner(*Array::of({ S(NSStringPboardType), S(NSHTMLPboardType), S(NSStringPboardType) }), {});
    EXPECT_EQ(typesOf(*pb), (std::vector<std::string> { std::string(NSStringPboardType), std::string(NSHTMLPboardType) }));
    EXPECT_EQ(pb->changeCount(), first);
    EXPECT_FALSE(pb->stringForType(*S(NSHTMLPboardType))) << "listed, but nothing written yet";

    EXPECT_TRUE(pb->setString_forType(*S("h\u00e9llo"), *S(NSStringPboardType)));
    EXPECT_TRUE(pb->setString_forType(*S("again"), *S(NSStringPboardType)));
    // 0xff never occurs in UTF-8, so this value has data but no string; the zero bytes would
    // expose any handling that stops at a terminator.
    uint8_t bytes[] = { 0, 1, 0xff, 0 };
    EXPECT_TRUE(pb->setData_forType(*Data::withBytes(bytes, sizeof bytes), *S(NSHTMLPboardType)));
    EXPECT_FALSE(pb->setString_forType(*S("x"), *S(NSRTFPboardType))) << "not declared";

    auto other = Pasteboard::pasteboardWithName(*S("clip")); // another handle sees it all
    EXPECT_EQ(other->stringForType(*S(NSStringPboardType))->utf8(), "again");
    EXPECT_TRUE(other->dataForType(*S(NSHTMLPboardType))->isEqualToData(*Data::withBytes(bytes, sizeof bytes)));
    EXPECT_FALSE(other->stringForType(*S(NSHTMLPboardType))) << "not UTF-8";
    EXPECT_FALSE(other->dataForType(*S(NSRTFPboardType)));

    // Declaring again drops every value, also of types that stay listed.
    int second = other->declareTypes_owner(*Array::of({ S(NSStringPboardType) }), {});
    // The test relies on the two counts being different, not on how far apart they are.
    EXPECT_NE(second, first);
    EXPECT_FALSE(pb->dataForType(*S(NSStringPboardType)));
    EXPECT_EQ(typesOf(*pb), std::vector<std::string> { std::string(NSStringPboardType) });

    other->declareTypes_owner(*Array::empty(), {});
    EXPECT_TRUE(typesOf(*pb).empty());
}

TEST_F(PasteboardTest, EmptyValuesAreValues)
{
    auto pb = Pasteboard::pasteboardWithName(*S("e"));
    pb->declareTypes_owner(*Array::of({ S("a") }), {});
    ASSERT_TRUE(pb->setString_forType(*S(""), *S("a")));
    // A missing value reads as null, so an empty one must come back as an object of length 0. The
    // assertion also guards the dereference below.
    ASSERT_TRUE(pb->dataForType(*S("a")));
    EXPECT_EQ(pb->dataForType(*S("a"))->length(), 0u);
    EXPECT_EQ(pb->stringForType(*S("a"))->length(), 0u);
}

TEST_F(PasteboardTest, AWriteForAListReplacedByAnotherProcessIsRefused)
{
    auto mine = Pasteboard::pasteboardWithName(*S("shared"));
    mine->declareTypes_owner(*Array::of({ S("t") }), {});
    // The helper declares the very same type name, so comparing names could not tell the lists
    // apart. What makes the next write stale is that this process's declaration is no longer the
    // current one.
    ASSERT_EQ(pbtest::runHelper({ "write", "shared", "t", "theirs" }), 0); // declares [t] and writes
    EXPECT_FALSE(mine->setString_forType(*S("stale"), *S("t")));
    EXPECT_FALSE(Pasteboard::pasteboardWithName(*S("shared"))->setString_forType(*S("stale"), *S("t")))
        << "the declaration is the process's, whatever the handle";
    EXPECT_EQ(mine->stringForType(*S("t"))->utf8(), "theirs");

    // A process that never declared writes into whatever list is current.
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    // Nine bytes fit in the pipe's buffer, so this does not wait for a reader. The write end is
    // closed before the helper starts; a copy inherited by the helper would keep its standard
    // input from ever ending.
    ASSERT_EQ(::write(p[1], "bystander", 9), 9);
    ::close(p[1]);
    ASSERT_EQ(pbtest::waitFor(pbtest::spawnHelper({ "stream", "shared", "t" }, p[0])), 0);
    ::close(p[0]);
    EXPECT_EQ(mine->stringForType(*S("t"))->utf8(), "bystander");

    // Declaring again makes this process a writer once more, through any handle.
    auto another = Pasteboard::pasteboardWithName(*S("shared"));
    another->declareTypes_owner(*Array::of({ S("t") }), {});
    // `mine` did not declare this time, yet it may write, since the declaration was made by the
    // same process.
    EXPECT_TRUE(mine->setString_forType(*S("mine"), *S("t")));
    EXPECT_EQ(another->stringForType(*S("t"))->utf8(), "mine");
}

TEST_F(PasteboardTest, ABadTypeListChangesNothing)
{
    auto pb = Pasteboard::pasteboardWithName(*S("b"));
    pb->declareTypes_owner(*Array::of({ S("a") }), {});
    pb->setString_forType(*S("kept"), *S("a"));
    try {
        // The valid entry comes first, so a declaration that took effect entry by entry would
        // already have replaced the list when it met the one that is not a string.
        pb->declareTypes_owner(*Array::of({ S("x"), Data::empty() }), {});
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), NSInvalidArgumentException);
    }
    EXPECT_EQ(pb->stringForType(*S("a"))->utf8(), "kept");
}

// Opens every FIFO among `paths` for writing once `grace` has passed, so a
// reader stuck opening one is let go and the test fails instead of hanging.
class FifoReleaser {
public:
    FifoReleaser(std::vector<std::string> paths, std::chrono::milliseconds grace)
        : m_thread([this, paths = std::move(paths), grace] {
            auto start = std::chrono::steady_clock::now();
            while (!m_done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                // Polls every 20 ms but leaves the FIFOs alone during the grace period. Code that
                // does not wait on them is finished by then, and a later pass finds no reader to
                // release.
                if (std::chrono::steady_clock::now() - start < grace)
                    continue;
                for (auto& p : paths) {
                    struct stat st;
                    // A path may be missing, or be a regular file again after a write replaced the
                    // FIFO; opening that one would disturb the store. lstat looks at the entry
                    // itself and not at a link's target.
                    if (::lstat(p.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode))
                        continue;
                    int fd = ::open(p.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); // succeeds only with a reader waiting
                    if (fd >= 0) {
                        // Opening and closing the write end lets the blocked open return and then
                        // gives the reader end of file.
                        m_released = true;
                        ::close(fd);
                    }
                }
            }
        })
    {
    }
    ~FifoReleaser() { stop(); }
    // Whether some reader had to be let go.
    bool stop()
    {
        m_done = true;
        // May run twice, once from the test and once from the destructor; the second call finds
        // nothing to join. The destructor's call covers a test that returns early on a failed
        // assertion.
        if (m_thread.joinable())
            m_thread.join();
        return m_released;
    }

private:
    std::atomic<bool> m_done { false };
    std::atomic<bool> m_released { false };
    // Declared last because members are initialised in order: the thread reads both flags as soon
    // as it starts.
    std::thread m_thread;
};

// A FIFO put in place of the state or of a value file reads as a damaged
// file (an empty list, no value) at once: no reader waits on it, so nobody
// holds the lock and writers go on; the next write replaces it.
TEST_F(PasteboardTest, AFifoInPlaceOfAFileReadsAsDamagedWithoutWaiting)
{
    auto pb = Pasteboard::pasteboardWithName(*S("fifo"));
    pb->declareTypes_owner(*Array::of({ S("a"), S("b") }), {});
    ASSERT_TRUE(pb->setString_forType(*S("kept"), *S("a")));
    ASSERT_TRUE(pb->setString_forType(*S("x"), *S("b")));
    // A short name's folder is the name with an "n" in front, so "fifo" lives in "nfifo".
    std::string folder = store() + "/nfifo/";
    std::string value;
    // Value files end in the index of their type within the declared list. For a generation of 5,
    // "v.5.0" would belong to "a" and "v.5.1" to "b", so the suffix picks out the value of "b".
    for (auto& f : filesOf("nfifo"))
        if (f.size() > 2 && f.compare(f.size() - 2, 2, ".1") == 0)
            value = folder + f;
    ASSERT_FALSE(value.empty());
    ASSERT_EQ(::unlink(value.c_str()), 0);
    ASSERT_EQ(::mkfifo(value.c_str(), 0600), 0);
    // Watches the state path too, although that one turns into a FIFO further down. The three
    // seconds count from here.
    FifoReleaser releaser({ value, folder + "state" }, std::chrono::milliseconds(3000));

    // Damage to one value leaves the list and the other value readable.
    EXPECT_EQ(pb->stringForType(*S("a"))->utf8(), "kept");
    EXPECT_FALSE(pb->dataForType(*S("b")));
    int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    EXPECT_FALSE(pb->readForType_toFileDescriptor(*S("b"), devnull));
    ::close(devnull);
    // Writing must put a new file in the FIFO's place; opening the existing entry for writing
    // would reach the pipe instead.
    EXPECT_TRUE(pb->setString_forType(*S("new"), *S("b")));
    EXPECT_EQ(pb->stringForType(*S("b"))->utf8(), "new");

    ASSERT_EQ(::unlink((folder + "state").c_str()), 0);
    ASSERT_EQ(::mkfifo((folder + "state").c_str(), 0600), 0);
    EXPECT_TRUE(typesOf(*pb).empty());
    EXPECT_EQ(Pasteboard::allNames()->count(), 0u) << "listed like a state file with bad magic: not at all";
    // A different process declares over the damaged state. It needs the pasteboard's lock, so this
    // also shows that the failed reads above did not keep it.
    ASSERT_EQ(pbtest::runHelper({ "write", "fifo", "t", "after" }), 0);
    EXPECT_EQ(typesOf(*pb), std::vector<std::string> { "t" });
    EXPECT_EQ(pb->stringForType(*S("t"))->utf8(), "after");
    EXPECT_FALSE(releaser.stop()) << "a reader waited on a FIFO until it was let go";
}

TEST_F(PasteboardTest, LargeValuesAndStreams)
{
    // 3 << 20 is 3145728 bytes, well beyond what a pipe holds by default, so the value cannot be
    // read or written in one go.
    std::string big(3 << 20, '\0');
    // A fixed seed gives the same bytes on each run, zeros and invalid UTF-8 among them.
    std::mt19937 rng(7);
    for (auto& c : big)
        c = char(rng());
    auto pb = Pasteboard::pasteboardWithName(*S("big"));
    pb->declareTypes_owner(*Array::of({ S("bin"), S("piped") }), {});
    ASSERT_TRUE(pb->setData_forType(*Data::withBytes(big), *S("bin")));
    auto back = pb->dataForType(*S("bin"));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->stringView() == big);

    // In through a pipe (fed by a thread), out to a file.
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    // The pipe fills long before the value is through, so writing has to overlap with the store's
    // reading; on one thread the first full pipe would block for good.
    std::thread feeder([&] {
        size_t done = 0;
        while (done < big.size()) {
            ssize_t n = ::write(p[1], big.data() + done, std::min<size_t>(65536, big.size() - done));
            if (n <= 0)
                break;
            // A write may take fewer bytes than offered, so the count moves on by what was
            // accepted. With no short writes the value goes through in 48 pieces of 65536 bytes.
            done += size_t(n);
        }
        ::close(p[1]);
    });
    bool stored = pb->writeFromFileDescriptor_forType(p[0], *S("piped"));
    // Joined before the assertion on `stored`, as destroying a thread that is still joinable ends
    // the program.
    feeder.join();
    ::close(p[0]);
    ASSERT_TRUE(stored);
    std::string out = m_root + "/out";
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(pb->readForType_toFileDescriptor(*S("piped"), fd));
    // Reading an unlisted type must add nothing to the output; the file size check below would
    // show stray bytes.
    EXPECT_FALSE(pb->readForType_toFileDescriptor(*S("unlisted"), fd));
    ::close(fd);
    EXPECT_EQ(std::filesystem::file_size(out), big.size());
    EXPECT_TRUE(pb->dataForType(*S("piped"))->stringView() == big);
}

// Descriptors of ours that lead into the store, and whether each is close-on-exec.
static std::map<int, bool> storeDescriptors(const std::string& root)
{
    std::map<int, bool> out;
    for (auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        int fd = std::atoi(e.path().filename().c_str());
        std::error_code ec;
        auto target = std::filesystem::read_symlink(e.path(), ec).string();
        // Pipes and sockets have link texts that are not paths under the root, and a descriptor
        // may be closed by another thread between the listing and this read. Both are skipped.
        if (ec || target.compare(0, root.size(), root) != 0)
            continue;
        int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0)
            out[fd] = flags & FD_CLOEXEC;
    }
    return out;
}

TEST_F(PasteboardTest, DescriptorsOfAWriteInProgressAreCloseOnExec)
{
    auto pb = Pasteboard::pasteboardWithName(*S("exec"));
    pb->declareTypes_owner(*Array::of({ S("piped") }), {});
    // The handle may already hold descriptors into the store, so the write's own are counted on
    // top of this number.
    size_t before = storeDescriptors(m_root).size();

    // The write waits on an empty pipe with its descriptors open: a child
    // another thread starts meanwhile must not inherit any of them.
    int p[2];
    ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
    bool stored = false;
    std::thread writer([&] { stored = pb->writeFromFileDescriptor_forType(p[0], *S("piped")); });
    std::map<int, bool> during;
    // Waits for two more descriptors than before, the folder's and the value's, for about two
    // seconds at the least before giving up. The count is checked after the writer has been let
    // go.
    for (int i = 0; i < 2000 && during.size() < before + 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        during = storeDescriptors(m_root);
    }
    ASSERT_EQ(::write(p[1], "abc", 3), 3);
    ::close(p[1]);
    // `stored` is a plain bool set by the writer thread, so it is read after the join.
    writer.join();
    ::close(p[0]);
    EXPECT_TRUE(stored);
    EXPECT_GE(during.size(), before + 2) << "the write's folder and value descriptors were not seen";
    // Covers the descriptors that were open before the write as well as the new ones.
    for (auto& [fd, cloexec] : during)
        EXPECT_TRUE(cloexec) << "descriptor " << fd << " into the store is inherited by exec";
    EXPECT_EQ(pb->stringForType(*S("piped"))->utf8(), "abc");
}

TEST_F(PasteboardTest, OnlyTheCurrentValuesStayOnDisk)
{
    auto pb = Pasteboard::pasteboardWithName(*S("tidy"));
    // Five declarations with six writes each make 30 values. Rewriting a type replaces its file
    // and declaring drops the older generation's, so two value files are left.
    for (int i = 0; i < 5; ++i) {
        pb->declareTypes_owner(*Array::of({ S("a"), S("b") }), {});
        for (int j = 0; j < 3; ++j) {
            pb->setString_forType(*S("x"), *S("a"));
            pb->setString_forType(*S("y"), *S("b"));
        }
    }
    auto files = filesOf("ntidy");
    ASSERT_EQ(files.size(), 4u) << "lock, state and two values";
    EXPECT_EQ(files[0], "lock");
    EXPECT_EQ(files[1], "state");
    EXPECT_EQ(files[2].substr(0, 2), "v.");
}

TEST_F(PasteboardTest, ReleaseGloballyRemovesIt)
{
    auto pb = Pasteboard::pasteboardWithName(*S("gone"));
    // A second pasteboard shows that the release takes one name and leaves the others.
    auto keep = Pasteboard::pasteboardWithName(*S("kept"));
    pb->declareTypes_owner(*Array::of({ S("t") }), {});
    pb->setString_forType(*S("v"), *S("t"));
    // Opened before the release, so this handle was made for the folder that is about to
    // disappear.
    auto elsewhere = Pasteboard::pasteboardWithName(*S("gone"));
    pb->releaseGlobally();
    EXPECT_FALSE(std::filesystem::exists(store() + "/ngone"));
    auto names = Pasteboard::allNames();
    ASSERT_EQ(names->count(), 1u);
    EXPECT_EQ(cast<String>(names->firstObject())->utf8(), "kept");
    // Any handle now finds a new, empty pasteboard under the name.
    EXPECT_TRUE(typesOf(*elsewhere).empty());
    // Reading through the old handle is enough to create the folder again, as the last check
    // shows.
    EXPECT_FALSE(elsewhere->stringForType(*S("t")));
    EXPECT_TRUE(std::filesystem::exists(store() + "/ngone"));
}

// A folder whose lock file was deleted by hand is set aside as damaged (one
// log line naming it): the name starts afresh, and a handle still holding the
// old folder moves to the new one. Short and hashed names alike.
TEST_F(PasteboardTest, AFolderWithoutItsLockIsSetAsideAndTheNameStartsAfresh)
{
    // 300 characters exceed the 255 bytes Linux file systems commonly allow for one file name, so
    // the long name cannot serve as its own folder name.
    for (std::string name : { std::string("nolock"), std::string(300, 'L') }) {
        SCOPED_TRACE(name.substr(0, 10));
        auto old = Pasteboard::pasteboardWithName(*S(name));
        old->declareTypes_owner(*Array::of({ S("t") }), {});
        ASSERT_TRUE(old->setString_forType(*S("lost"), *S("t")));
        // Finds the one pasteboard folder in the store, or an empty string when there is none.
        // Names with a leading dot are the store's own lock and its half-made or dying folders.
        auto folderOfName = [&] {
            std::string found;
            for (auto& e : std::filesystem::directory_iterator(store()))
                if (e.path().filename().string()[0] != '.')
                    found = e.path().filename();
            return found;
        };
        std::string folder = folderOfName();
        ASSERT_FALSE(folder.empty());
        ASSERT_EQ(::unlink((store() + "/" + folder + "/lock").c_str()), 0);

        ::testing::internal::CaptureStderr();
        auto fresh = Pasteboard::pasteboardWithName(*S(name));
        std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("pasteboard folder " + folder + " has no lock file"), std::string::npos) << log;
        // One newline means one log line: the damage is reported once and not again by later steps
        // of the same opening.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_TRUE(typesOf(*fresh).empty());
        fresh->declareTypes_owner(*Array::of({ S("u") }), {});
        EXPECT_TRUE(fresh->setString_forType(*S("anew"), *S("u")));
        // `old` was opened on the folder set aside, so it has to notice the replacement and reopen
        // by name to see this list.
        EXPECT_EQ(typesOf(*old), std::vector<std::string> { "u" });
        EXPECT_EQ(old->stringForType(*S("u"))->utf8(), "anew");
        EXPECT_EQ(folderOfName(), folder) << "the fresh folder takes the old one's place";

        // Damaged again, it can still be removed.
        ASSERT_EQ(::unlink((store() + "/" + folder + "/lock").c_str()), 0);
        ::testing::internal::CaptureStderr();
        // Looking the name up replaces the damaged folder first; the release then removes the
        // replacement.
        Pasteboard::pasteboardWithName(*S(name))->releaseGlobally();
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(folderOfName(), "");
        EXPECT_EQ(Pasteboard::allNames()->count(), 0u);
        // The set-aside folders must be gone as well, not just hidden behind a dot name.
        for (auto& e : std::filesystem::directory_iterator(store()))
            EXPECT_EQ(e.path().filename(), ".lock") << "left behind";
    }
}

TEST_F(PasteboardTest, GeneralAndUniquePasteboards)
{
    EXPECT_EQ(Pasteboard::generalPasteboard()->name()->utf8(), NSGeneralPboard);
    auto a = Pasteboard::pasteboardWithUniqueName();
    auto b = Pasteboard::pasteboardWithUniqueName();
    EXPECT_FALSE(a->name()->isEqualToString(*b->name()));
    // The general pasteboard and the two unique ones; taking a handle is enough to be listed,
    // without declaring anything.
    EXPECT_EQ(Pasteboard::allNames()->count(), 3u);
}

static long peakResidentKB()
{
    struct rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    // On Linux this is in kilobytes and is a high-water mark: it does not fall when memory is
    // given back, so a passing peak still shows.
    return usage.ru_maxrss;
}

TEST_F(PasteboardTest, AGibibyteStreamsThroughWithoutBeingHeld)
{
    const off_t size = off_t(1) << 30;
    std::string source = m_root + "/source"; // sparse: costs no disk to read
    int in = ::open(source.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(in, 0);
    ASSERT_EQ(::ftruncate(in, size), 0);
    // pwrite leaves the file offset at 0, so the store reads the file from its start. The mark in
    // the last three bytes shows later that the stream arrived to its end.
    ASSERT_EQ(::pwrite(in, "end", 3, size - 3), 3);
    auto pb = Pasteboard::pasteboardWithName(*S("gib"));
    pb->declareTypes_owner(*Array::of({ S("bin") }), {});
    long before = peakResidentKB();
    ASSERT_TRUE(pb->writeFromFileDescriptor_forType(in, *S("bin")));
    ::close(in);
    int out = ::open("/dev/null", O_WRONLY);
    ASSERT_TRUE(pb->readForType_toFileDescriptor(*S("bin"), out));
    ::close(out);
    auto mapped = pb->dataForType(*S("bin"));
    ASSERT_TRUE(mapped);
    ASSERT_EQ(mapped->length(), size_t(size));
    // Touches just the end of the value, so few pages of a mapped file become resident.
    EXPECT_EQ(mapped->stringView().substr(size_t(size) - 3), "end");
    // The limit is 65536 KB, or 64 MiB, a sixteenth of the value: room for buffers, but not for a
    // copy.
    EXPECT_LT(peakResidentKB() - before, 64 * 1024) << "the value was held in memory";
}
