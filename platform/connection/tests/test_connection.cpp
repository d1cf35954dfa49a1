// The host connection with real processes and sockets: children calling the
// host while it waits for them, hosts that die mid-call, malformed and
// foreign peers, several hosts at once.

#include "TestHost.h"

#include "platform/connection/Connection.h"
#include "platform/connection/ConnectionServer.h"
#include "platform/connection/DistantObject.h"
#include "platform/connection/FrameReader.h"
#include "platform/connection/Message.h"
#include "platform/connection/SocketDirectory.h"
#include "platform/connection/System.h"
#include "platform/connection/WireEncoder.h"
#include "platform/core/Data.h"
#include "platform/core/Dictionary.h"
#include "platform/io/UserDirectories.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/Task.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <atomic>
#include <optional>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace platform;
using namespace platform::ipc;
using connection_test::TestHost;

namespace {

// Gives the suite one private runtime directory and helpers for the two sides of a connection.
// Host and client often share this process, and the host answers only while its run loop turns, so
// a blocking client call has to run on another thread.
class ConnectionTest : public ::testing::Test {
protected:
    // A static inside the function lets the suite's set-up and tear-down share the path without a
    // definition outside the class.
    static std::string& runtimeDirectory()
    {
        static std::string dir;
        return dir;
    }

    static void SetUpTestSuite()
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // string literal.
        char tmpl[] = "/tmp/ferrule-connection-test-XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        ASSERT_TRUE(made);
        runtimeDirectory() = made;
        ::setenv("FERRULE_RUNTIME_DIR", made, 1);
    }

    static void TearDownTestSuite()
    {
        // Taking an error code keeps a failed removal from throwing out of the tear-down.
        std::error_code ignored;
        std::filesystem::remove_all(runtimeDirectory(), ignored);
    }

    // A name no other test (or earlier run) uses.
    static Ref<String> uniqueName(const char* what)
    {
        // The process id tells runs apart and the counter tells calls within one run apart.
        static int counter = 0;
        return S(std::string("test.") + what + "." + std::to_string(::getpid()) + "." + std::to_string(++counter));
    }

    static Ref<Task> launchProbe(const std::vector<std::string>& args, const Dictionary* environment = nullptr)
    {
        auto task = Task::create();
        task->setLaunchPath(*S(CONNECTION_PROBE));
        auto arguments = MutableArray::array();
        for (const auto& a : args)
            arguments->addObject(S(a));
        task->setArguments(*arguments);
        if (environment)
            task->setEnvironment(*environment);
        task->launch();
        return task;
    }

    // Runs f on another thread while this one serves its run loop, as a host
    // does while one of its clients calls it.
    template<typename F>
    static auto whileServing(F f)
    {
        // Fetched on this thread, because inside the lambda RunLoop::current() would be asked from
        // the caller's thread.
        RunLoop& loop = RunLoop::current();
        std::optional<decltype(f())> result;
        std::atomic<bool> finished { false };
        std::thread caller([&] {
            result = f();
            // Set after the result is stored, so whoever sees the flag also sees the result. The
            // wake-up then makes the loop test its condition at once instead of sleeping on.
            finished = true;
            loop.wakeUp();
        });
        bool inTime = loop.runUntil([&] { return finished.load(); }, 10.0);
        EXPECT_TRUE(inTime) << "the call did not finish in 10 s";
        if (!inTime)
            loop.runUntil([&] { return finished.load(); }, 60.0); // the thread must end before its frame goes
        caller.join();
        // Filled by now, since join returned after f did. f must return a value, as an optional of
        // void cannot exist; callers with nothing to return wrap theirs in bool.
        return *result;
    }

    // Serves the run loop until the host closes the raw client's socket.
    static bool servedUntilClosed(int fd, double seconds = 5.0)
    {
        // Peeking leaves a waiting byte in the queue for a later read. Zero means an orderly
        // close, and an error other than "nothing yet", such as a reset, counts as closed too.
        auto closed = [&] {
            uint8_t b;
            ssize_t n = ::recv(fd, &b, 1, MSG_DONTWAIT | MSG_PEEK);
            return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        };
        double end = RunLoop::now() + seconds;
        // The raw socket is not watched by this loop, so nothing wakes it when the host closes;
        // short turns of 20 ms look again in between.
        while (!closed() && RunLoop::now() < end)
            RunLoop::current().runOnce(0.02);
        return closed();
    }

    // Puts the 4-byte length in front of a body. A nonzero `announced` replaces the true size, so
    // a test can promise more than it sends: six bytes announced as 40 start with 28 00 00 00.
    static std::vector<uint8_t> frame(std::vector<uint8_t> body, uint32_t announced = 0)
    {
        uint32_t n = announced ? announced : uint32_t(body.size());
        body.resize(body.size() + 4);
        // The old and new places overlap and the bytes move towards the end, so they are copied
        // from the back.
        std::move_backward(body.begin(), body.end() - 4, body.end());
        for (int i = 0; i < 4; ++i)
            body[size_t(i)] = uint8_t(n >> (8 * i));
        return body;
    }

    // A failure is recorded and gives an empty descriptor, so the caller's next send fails as
    // well.
    static FileDescriptor rawClient(const Connection& connection)
    {
        auto socket = System::connectUnix(connection.socketDirectory(), connection.socketFileName());
        EXPECT_TRUE(socket) << (socket ? "" : socket.error().describe());
        return socket ? socket.release() : FileDescriptor();
    }

    // The usual closing check: a fresh connection makes one full call and must get 42. Its fatal
    // assertions leave this helper but not the test that called it.
    static void expectServes(const Connection& connection)
    {
        auto proxy = DistantObject::connectToSocket(connection.socketDirectory(), connection.socketFileName());
        ASSERT_TRUE(proxy);
        auto sum = whileServing([&] { return proxy->forward("add:to:", { Number::withInt(20), Number::withInt(22) }); });
        ASSERT_TRUE(cast<Number>(sum));
        EXPECT_EQ(cast<Number>(sum)->intValue(), 42);
    }
};

} // namespace

TEST_F(ConnectionTest, ChildCallsTheHostWhileTheHostWaitsForIt)
{
    auto name = uniqueName("wait");
    auto root = make<TestHost>();
    std::string failure;
    auto connection = Connection::registerName(*name, root, Connection::Scope::ThisProcess, &failure);
    ASSERT_TRUE(connection) << failure;

    // A child, and a child of a child whose environment holds nothing but the
    // runtime directory (as a Python service's child has almost nothing).
    auto child = launchProbe({ "call", name->utf8() });
    // The wait itself has to turn the run loop. If it merely blocked, the child would get no
    // answer and this would run out of time.
    ASSERT_TRUE(child->waitUntilExit(20.0));
    // The probe's status names the step that failed: 3 for no host found, 5 for a wrong sum, 6 for
    // a changed echo.
    EXPECT_EQ(child->terminationStatus(), 0);

    auto bare = Dictionary::of({ { S("FERRULE_RUNTIME_DIR"), S(std::getenv("FERRULE_RUNTIME_DIR")) } });
    // The process in the middle passes on the status of its own child, or 20 if that did not end
    // in time, so 0 here speaks for the grandchild.
    auto grandchild = launchProbe({ "via-child", "call", name->utf8() }, bare.get());
    ASSERT_TRUE(grandchild->waitUntilExit(20.0));
    EXPECT_EQ(grandchild->terminationStatus(), 0);
}

// A proxy connected before a fork: parent and child call through it at once
// and each gets its own answers, neither hangs, and the parent's connection
// outlives the child. Found by name (the child looks its grandparent up) and
// by socket path.
TEST_F(ConnectionTest, AForkedChildConnectsAfreshAndEachProcessGetsItsOwnAnswers)
{
    auto name = uniqueName("fork");
    auto connection = Connection::registerName(*name, make<TestHost>());
    ASSERT_TRUE(connection);
    std::vector<std::vector<std::string>> cases = {
        { "fork", name->utf8() },
        { "fork-socket", connection->socketDirectory(), connection->socketFileName() },
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0]);
        ::testing::internal::CaptureStderr();
        // Started while stderr is captured, so that what the probe and its forked child print ends
        // up in the log.
        auto probe = launchProbe(args);
        // Longer than the probe's own alarm of 20 s, so a hung call shows as death by that signal
        // and not as a timeout here.
        bool ended = probe->waitUntilExit(30.0);
        // The capture is closed before the first fatal check, which would otherwise return with
        // stderr still redirected.
        std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ended);
        EXPECT_EQ(probe->terminationStatus(), 0) << "6: the child failed or hung, 7: the parent got wrong answers, "
                                                    "8: the parent's connection broke, 128+14: a call hung\n"
                                                 << log;
        EXPECT_EQ(log, "");
    }
    // The host learns that a client has gone by running its loop, so the count needs some turns to
    // fall to zero.
    RunLoop::current().runUntil([&] { return connection->clientCount() == 0; }, 5.0);
    EXPECT_EQ(connection->clientCount(), 0u);
}

TEST_F(ConnectionTest, SocketIsPrivateAndGoesWithTheRegistration)
{
    auto name = uniqueName("mode");
    auto connection = Connection::registerName(*name, make<TestHost>());
    ASSERT_TRUE(connection);
    std::string path = connection->socketDirectory() + "/" + connection->socketFileName();
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(connection->socketDirectory().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    std::string again;
    // Same name, process and scope while the first registration lives: refused with a reason, and
    // the first one stays in place.
    EXPECT_FALSE(Connection::registerName(*name, make<TestHost>(), Connection::Scope::ThisProcess, &again));
    EXPECT_NE(again.find("already registered"), std::string::npos) << again;

    connection->invalidate();
    // Invalidating takes the socket file away at once, without waiting for the last reference to
    // go.
    EXPECT_NE(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(Connection::registerName(*name, make<TestHost>())); // free again
}

TEST_F(ConnectionTest, ResultsFailuresAndFlagsComeBackAsObjectsOrNone)
{
    auto root = make<TestHost>();
    auto connection = Connection::registerName(*uniqueName("results"), root);
    ASSERT_TRUE(connection);
    auto proxy = DistantObject::connectToSocket(connection->socketDirectory(), connection->socketFileName());
    ASSERT_TRUE(proxy);

    auto ready = cast<Number>(whileServing([&] { return proxy->forward("isReady"); }));
    ASSERT_TRUE(ready);
    // A boolean must come back as one and not as the integer 1, though its type code is the same
    // 'c'.
    EXPECT_TRUE(ready->isBoolean());
    EXPECT_EQ(ready->objCType(), 'c');
    auto button = cast<Number>(whileServing([&] { return proxy->forward("buttonResult"); }));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->intValue(), -2);
    EXPECT_FALSE(whileServing([&] { return proxy->forward("nothing"); }));
    // None is also what a failed call returns, so the empty failure text is what marks this one as
    // a success.
    EXPECT_TRUE(proxy->lastFailure().empty());
    // A null argument travels as the None tag, which is allowed here because it stands outside a
    // collection.
    auto none = whileServing([&] { return proxy->forward("echo:", { nullptr }); });
    EXPECT_FALSE(none);

    EXPECT_TRUE(cast<Number>(whileServing([&] { return proxy->perform("isReady"); })));
    EXPECT_TRUE(whileServing([&] { return proxy->respondsToSelector("report:"); }));
    EXPECT_FALSE(whileServing([&] { return proxy->respondsToSelector("noSuchOperation"); }));

    // Failures on the host: the caller gets none and the host keeps serving.
    struct Case {
        const char* selector;
        std::vector<Ref<Object>> args;
        const char* reason;
    };
    std::vector<Case> cases = {
        { "fail", {}, "failed on purpose" },
        { "noSuchOperation", {}, "unrecognized selector" },
        { "hostObject", {}, "cannot be sent" },
        { "add:to:", { Number::withInt(1) }, "takes 2 arguments" },
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        auto result = whileServing([&] { return proxy->forward(c.selector, Arguments(c.args.data(), c.args.size())); });
        std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(result) << c.selector;
        EXPECT_NE(proxy->lastFailure().find(c.reason), std::string::npos) << c.selector << ": " << proxy->lastFailure();
        // Host and client share this process and its stderr, so one line is the total from both
        // sides for each failure.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        // A failed operation is not a failed connection: the proxy stays usable for the next case.
        EXPECT_TRUE(proxy->isValid());
    }
    // An argument with no wire form is the caller's error, raised before sending.
    EXPECT_THROW(proxy->forward("echo:", { make<TestHost>() }), Exception);
    expectServes(*connection);
}

TEST_F(ConnectionTest, HostThatDiesMidCallGivesNoneAndIsLookedUpAgain)
{
    auto name = uniqueName("dies");
    auto waitForHost = [&]() -> Ref<DistantObject> {
        // The host needs time to start and bind, so the lookup is repeated up to 500 times with
        // pauses of 10 ms, at least 5 s altogether.
        for (int i = 0; i < 500; ++i) {
            if (auto proxy = Connection::rootProxyForName(*name))
                return proxy;
            ::usleep(10 * 1000);
        }
        return {};
    };
    auto host = launchProbe({ "serve", name->utf8() });
    auto proxy = waitForHost();
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->hostProcessIdentifier(), host->processIdentifier());

    // Called directly on this thread, since the host is another process and needs no loop of ours.
    EXPECT_FALSE(proxy->forward("dieNow")); // the host is killed while it answers
    EXPECT_FALSE(proxy->isValid());
    EXPECT_FALSE(proxy->lastFailure().empty());
    ASSERT_TRUE(host->waitUntilExit(10.0));
    // Death by a signal is reported as 128 plus its number, here 128 + 9 = 137.
    EXPECT_EQ(host->terminationStatus(), 128 + SIGKILL);

    // Nobody serves now; the stale socket of the dead host answers nothing.
    EXPECT_FALSE(proxy->forward("isReady"));
    EXPECT_FALSE(Connection::rootProxyForName(*name));

    // A new host replaces the stale socket, and the kept proxy reaches it.
    auto second = launchProbe({ "serve", name->utf8() });
    // The proxy found here is thrown away. The wait just makes sure the second host is up before
    // the kept proxy makes its single call.
    ASSERT_TRUE(waitForHost());
    auto ready = cast<Number>(proxy->forward("isReady"));
    ASSERT_TRUE(ready);
    EXPECT_TRUE(ready->boolValue());
    // The process id is that of the new host, which shows that the old proxy connected again.
    EXPECT_EQ(proxy->hostProcessIdentifier(), second->processIdentifier());
    // Left alone, the probe would go on serving for 60 s.
    second->terminate();
    ASSERT_TRUE(second->waitUntilExit(10.0));
}

TEST_F(ConnectionTest, MalformedMessageClosesOnlyThatConnection)
{
    auto connection = Connection::registerName(*uniqueName("malformed"), make<TestHost>());
    ASSERT_TRUE(connection);
    // A client that sent half a message and waits: the host serves the others meanwhile.
    FileDescriptor slow = rawClient(*connection);
    // Announces 40 bytes and sends six of them, so the host is left holding an unfinished frame
    // for the rest of the test.
    auto half = frame({ 'C', 0x05, 'e', 'c', 'h', 'o' }, 40);
    ASSERT_TRUE(System::sendAll(slow.get(), half.data(), half.size()));

    std::vector<uint8_t> deep = { 'C', 0x05, 'e', 'c', 'h', 'o', ':', 0x01 };
    deep.resize(8 + 400, 0x0a);
    for (size_t i = 9; i < deep.size(); i += 2)
        deep[i] = 0x01;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The oversized frame sends nothing but its length, 64 MiB and one byte, so the host must
    // refuse it on the length alone. In the count case ff ff 7f means 2097151, one less than the
    // object limit, so what refuses it is that the message has too few bytes left.
    std::vector<Case> cases = {
        { "unknown kind", frame({ 'Z' }) },
        { "unknown value tag", frame({ 'C', 0x05, 'e', 'c', 'h', 'o', ':', 0x01, 0x7f }) },
        { "oversized", frame({}, (64u << 20) + 1) },
        { "nested too deep", frame(deep) },
        { "count beyond the message", frame({ 'C', 0x05, 'e', 'c', 'h', 'o', ':', 0x01, 0x0a, 0xff, 0xff, 0x7f }) },
        { "a reply sent to the host", frame({ 'R', 0x01 }) },
        { "bytes after the value", frame({ 'C', 0x08, 'i', 's', 'R', 'e', 'a', 'd', 'y', 0x00, 0x01 }) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FileDescriptor bad = rawClient(*connection);
        ASSERT_TRUE(System::sendAll(bad.get(), c.bytes.data(), c.bytes.size()));
        ::testing::internal::CaptureStderr();
        // The host runs on this thread and has not seen the bytes until now, so the capture begun
        // after the send still catches its message.
        EXPECT_TRUE(servedUntilClosed(bad.get()));
        std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("closed the connection"), std::string::npos) << log;
        // Run after each bad client, so a case that harms the host is reported under its own name.
        expectServes(*connection);
    }
    uint8_t b;
    // A closed socket would give 0 here; a negative result with EAGAIN means open and quiet.
    EXPECT_LT(::recv(slow.get(), &b, 1, MSG_DONTWAIT), 0); // still open, nothing sent to it
    EXPECT_EQ(errno, EAGAIN);
}

// A call with more arguments than its selector takes is refused without
// decoding them, and the connection serves on; one with more than the object
// limit closes the connection, as any message beyond a limit does.
TEST_F(ConnectionTest, AHugeArgumentCountIsRefusedWithoutBuildingTheArguments)
{
    auto connection = Connection::registerName(*uniqueName("count"), make<TestHost>());
    ASSERT_TRUE(connection);
    // Builds a call of isReady with `count` empty strings, each two bytes: the tag 06 and the
    // length 00.
    auto emptyStrings = [](uint64_t count) {
        std::vector<uint8_t> body = { 'C', 0x07, 'i', 's', 'R', 'e', 'a', 'd', 'y' };
        WireLimits limits;
        // The encoder appends straight to body, behind the selector; a count of 2^20 adds 80 80
        // 40.
        WireEncoder(body, limits).writeVarint(count);
        body.resize(body.size() + 2 * count, 0x00);
        // The resize filled in zeros, which already serve as the lengths, so just the first byte
        // of each pair needs its tag.
        for (size_t i = body.size() - 2 * count; i < body.size(); i += 2)
            body[i] = 0x06;
        return frame(std::move(body));
    };
    // Blocks until one whole frame is in, handing received bytes to the reader through space and
    // commit. It gives no message if the peer closes or the receive fails first.
    auto readReply = [](int fd) {
        FrameReader reader(size_t(64) << 20);
        while (reader.status() == FrameReader::Status::NeedMore) {
            auto space = reader.space();
            auto got = System::receive(fd, space.data(), space.size(), true);
            if (!got || got.value() == 0)
                return std::optional<Message>();
            reader.commit(got.value());
        }
        std::string error;
        return Message::decode(reader.body(), error);
    };

    FileDescriptor client = rawClient(*connection);
    // 2^20 arguments stay below the object limit of 2^21, and about 2 MiB stay below the message
    // limit, so the selector's own argument count is what must refuse the call.
    auto many = emptyStrings(uint64_t(1) << 20);
    ::testing::internal::CaptureStderr();
    // Send and receive both happen on the other thread, because a frame this large may block the
    // sender until the host's loop here has read part of it.
    auto reply = whileServing([&] {
        EXPECT_TRUE(System::sendAll(client.get(), many.data(), many.size()));
        return readReply(client.get());
    });
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, Message::Kind::Failure);
    EXPECT_NE(reply->reason.find("takes 0 arguments, got 1048576"), std::string::npos) << reply->reason;
    EXPECT_NE(log.find("isReady"), std::string::npos) << log;
    // The same connection with no arguments: a good answer shows that the host took the refused
    // frame in whole and stands at the start of the next one.
    auto fine = frame({ 'C', 0x07, 'i', 's', 'R', 'e', 'a', 'd', 'y', 0x00 });
    reply = whileServing([&] {
        EXPECT_TRUE(System::sendAll(client.get(), fine.data(), fine.size()));
        return readReply(client.get());
    });
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, Message::Kind::Reply);

    FileDescriptor hostile = rawClient(*connection);
    // One argument past the object limit, yet only some 4 MiB, so the message size limit plays no
    // part.
    auto tooMany = emptyStrings(WireLimits().maxObjects + 1);
    ::testing::internal::CaptureStderr();
    // The host may close before it took the whole frame: the send may fail.
    whileServing([&] { return bool(System::sendAll(hostile.get(), tooMany.data(), tooMany.size())); });
    EXPECT_TRUE(servedUntilClosed(hostile.get()));
    log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("too many objects"), std::string::npos) << log;
    expectServes(*connection);
}

TEST_F(ConnectionTest, ClientThatDoesNotReadItsAnswerDoesNotHoldTheHost)
{
    auto connection = Connection::registerName(*uniqueName("unread"), make<TestHost>());
    ASSERT_TRUE(connection);
    // An 8 MiB answer: far more than the socket buffers hold.
    std::string payload(8 << 20, 'p');
    Message call;
    call.kind = Message::Kind::Call;
    call.selector = "echo:";
    call.arguments = { Data::withBytes(payload) };
    std::vector<uint8_t> request = call.encode();
    FileDescriptor lazy = rawClient(*connection);
    // The send waits until the socket has taken the whole request, which needs the host to read at
    // the same time.
    EXPECT_TRUE(whileServing([&] { return bool(System::sendAll(lazy.get(), request.data(), request.size())); }));
    // The send ends once the kernel has the last bytes, not when the host has read them. This
    // extra turn lets the host finish reading and start its answer.
    RunLoop::current().runOnce(0.1);

    expectServes(*connection); // while the lazy client's answer waits

    // The answer then arrives whole.
    std::vector<uint8_t> answer = whileServing([&] {
        std::vector<uint8_t> bytes;
        FrameReader reader(size_t(64) << 20);
        while (reader.status() == FrameReader::Status::NeedMore) {
            auto space = reader.space();
            auto got = System::receive(lazy.get(), space.data(), space.size(), true);
            if (!got || got.value() == 0)
                return bytes;
            reader.commit(got.value());
        }
        // Copied out because the reader and its buffer end with the lambda. The body comes without
        // the 4-byte length, which is how decode expects it.
        bytes.assign(reader.body().begin(), reader.body().end());
        return bytes;
    });
    std::string error;
    auto reply = Message::decode(answer, error);
    ASSERT_TRUE(reply) << error;
    auto data = cast<Data>(reply->value);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->stringView(), payload);
}

TEST_F(ConnectionTest, PeerOfAnotherUserIsRefused)
{
    // Changing to another user needs root, so without it there is no foreign client to test with.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client as another user; the uid check is exercised only then";
    passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "no user 'nobody' to run the client as";
    auto connection = Connection::registerName(*uniqueName("foreign"), make<TestHost>());
    ASSERT_TRUE(connection);
    std::string runtime = UserDirectories::runtimeDirectory();
    std::string socket = connection->socketDirectory() + "/" + connection->socketFileName();
    // Opened for this test only, so that the other user can reach the socket
    // at all; the peer check is what must refuse it.
    ASSERT_EQ(::chmod(runtime.c_str(), 0711), 0);
    // Mode 0711 lets others pass through the directory without listing it. The socket needs 0666,
    // since connecting to it takes write permission.
    ASSERT_EQ(::chmod(connection->socketDirectory().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(socket.c_str(), 0666), 0);

    ::testing::internal::CaptureStderr();
    // The child is the foreign client and this process stays the host. The child leaves through
    // _exit, so the test framework and the fixture do not run their clean-up twice.
    pid_t pid = ::fork();
    if (pid == 0) {
        // Supplementary groups and group id go first, because once the user id is given up the
        // process may no longer change them.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
            ::_exit(3);
        auto fd = System::connectUnix(connection->socketDirectory(), connection->socketFileName());
        if (!fd)
            ::_exit(4);
        // With a limit of 5 s, a host that neither answers nor closes makes the receive fail, and
        // the child exits with 2 instead of hanging.
        timeval limit { 5, 0 };
        ::setsockopt(fd.value().get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        std::vector<uint8_t> call = frame({ 'C', 0x07, 'i', 's', 'R', 'e', 'a', 'd', 'y', 0x00 });
        System::sendAll(fd.value().get(), call.data(), call.size());
        uint8_t b;
        ssize_t n = ::recv(fd.value().get(), &b, 1, 0);
        // Closed, with or without a reset for the unread call: refused.
        ::_exit(n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : n > 0 ? 1 : 2);
    }
    ASSERT_GT(pid, 0);
    // This value does not read as a normal exit, so if the wait below runs out, the WIFEXITED
    // check fails.
    int status = -1;
    double end = RunLoop::now() + 10.0;
    // A blocking waitpid would stop the host as well, and the child would then time out; polling
    // between short turns keeps it serving.
    while (RunLoop::now() < end && ::waitpid(pid, &status, WNOHANG) == 0)
        RunLoop::current().runOnce(0.02);
    std::string log = ::testing::internal::GetCapturedStderr();
    ::chmod(socket.c_str(), 0600);
    ::chmod(connection->socketDirectory().c_str(), 0700);
    ::chmod(runtime.c_str(), 0700);

    // The modes are put back before this fatal check, so a failure here does not leave the
    // directory open for the tests that follow.
    ASSERT_TRUE(WIFEXITED(status)) << "the foreign client did not finish";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the foreign client was answered (1), timed out (2) or could not connect (3, 4)";
    EXPECT_NE(log.find("refused a connection from process " + std::to_string(pid) + " of user " + std::to_string(nobody->pw_uid)), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    expectServes(*connection);
}

TEST_F(ConnectionTest, TwoHostsAtOnceEachServeTheirOwnChildren)
{
    auto name = uniqueName("two");
    // This process serves the name too: the children must still reach their
    // own parent, the nearest ancestor that serves it.
    auto outer = make<TestHost>();
    auto connection = Connection::registerName(*name, outer);
    ASSERT_TRUE(connection);
    // Each of these registers the name for itself, starts a child that reports the token, and
    // exits with 9 unless exactly that token came in. The two overlap, since the reporting
    // children wait 0.2 s first.
    auto a = launchProbe({ "host", name->utf8(), "token-a" });
    auto b = launchProbe({ "host", name->utf8(), "token-b" });
    ASSERT_TRUE(a->waitUntilExit(20.0));
    ASSERT_TRUE(b->waitUntilExit(20.0));
    EXPECT_EQ(a->terminationStatus(), 0);
    EXPECT_EQ(b->terminationStatus(), 0);
    // Nothing reached this process, though it serves the same name further up the ancestry.
    EXPECT_EQ(outer->reports->count(), 0u);
}

TEST_F(ConnectionTest, LookupWithNobodyServingAnswersNoneSilently)
{
    auto name = uniqueName("nobody");
    // A stale socket for the name alone, left by a host that died.
    std::string error;
    std::string dir = SocketDirectory::ensure(error);
    ASSERT_FALSE(dir.empty()) << error;
    {
        // The inner scope ends the listener at its closing brace, while the file stays, much as
        // after a host that was killed.
        auto stale = System::listenUnix(dir, SocketDirectory::sharedFileName(name->view()));
        ASSERT_TRUE(stale);
    } // closed: the file stays, nobody listens

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(Connection::rootProxyForName(*name));
    EXPECT_FALSE(Connection::rootProxyForName(*uniqueName("never-registered")));
    // Finding nobody is an ordinary outcome, so it must not print anything.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    // The stale socket is replaced by the next host for the name alone, and
    // instance sockets of hosts that were killed are cleared away.
    auto ended = Task::launchedTask(*S("/bin/true"), *Array::empty());
    // A child that has ended supplies a process id that nobody holds any more, short of reuse,
    // which is what the file name of a dead host needs.
    ASSERT_TRUE(ended->waitUntilExit(10.0));
    std::string deadHost = SocketDirectory::instanceFileName(name->view(), ended->processIdentifier());
    // The descriptor is a temporary and closes with this statement, leaving the file without a
    // listener.
    ASSERT_TRUE(System::listenUnix(dir, deadHost));
    auto connection = Connection::registerName(*name, make<TestHost>(), Connection::Scope::NameAlone, &error);
    ASSERT_TRUE(connection) << error;
    struct stat st;
    // lstat looks at the entry itself, so its failure means that the file is gone.
    EXPECT_NE(::lstat((dir + "/" + deadHost).c_str(), &st), 0) << "stale instance socket left behind";
    auto proxy = Connection::rootProxyForName(*name);
    ASSERT_TRUE(proxy);
    // The lookup above ran without serving, as a connect is complete once it is queued. The call
    // needs an answer from this same thread, so it has to go through the helper.
    EXPECT_TRUE(cast<Number>(whileServing([&] { return proxy->forward("isReady"); })));
}

// The sweep for stale sockets does not wait on a socket whose pid was reused
// by a process that listens but accepts nobody.
TEST_F(ConnectionTest, TheStaleSocketSweepNeverWaitsForAListener)
{
    auto name = uniqueName("busy");
    std::string error;
    std::string dir = SocketDirectory::ensure(error);
    ASSERT_FALSE(dir.empty()) << error;
    auto ended = Task::launchedTask(*S("/bin/true"), *Array::empty());
    ASSERT_TRUE(ended->waitUntilExit(10.0));
    std::string file = SocketDirectory::instanceFileName(name->view(), ended->processIdentifier());

    // Made by hand because the test needs a queue as short as possible, which listenUnix has no
    // parameter for.
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::string path = dir + "/" + file;
    // Strictly less, so the zeroed address keeps a terminating zero behind the path.
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::copy(path.begin(), path.end(), addr.sun_path);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    // Even with a backlog of 0, Linux lets a connection into the queue, so clients are added until
    // one gets EAGAIN; eight is just an upper bound.
    std::vector<int> waiting; // fill its queue: a further connect would wait
    for (int i = 0; i < 8; ++i) {
        int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        // Stored before the connect, so the socket is closed at the end whether it got in or not.
        waiting.push_back(c);
        if (::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno == EAGAIN)
            break;
    }

    // Shared with the thread and not kept on this stack: if registering hangs, the test returns
    // while the thread still holds the flag. The name is copied into it for the same reason.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // Detached because joining a thread that hangs would hang the test too. Whether the
    // registration succeeds is not looked at, only that it returns.
    std::thread([done, name] {
        std::string why;
        Connection::registerName(*name, make<TestHost>(), Connection::Scope::NameAlone, &why);
        *done = true;
    }).detach();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!*done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(*done) << "registering waited on a busy listener";
    struct stat st;
    // A full queue still means that somebody listens, so the sweep must leave the file alone.
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << "a socket somebody listens on was removed";
    for (int c : waiting)
        ::close(c);
    ::close(listener);
    ::unlink(path.c_str());
}

TEST_F(ConnectionTest, StrangeNamesAndLongRuntimePathsStayInsideTheDirectory)
{
    // Copied into a string before setenv, which may make the pointer from getenv invalid.
    std::string saved = std::getenv("FERRULE_RUNTIME_DIR");
    // These 120 characters alone are more than the 108 bytes of a Linux socket address, so the
    // path cannot be used directly.
    std::string longDir = saved + "/" + std::string(120, 'd');
    ASSERT_TRUE(::mkdir(longDir.c_str(), 0700) == 0 || errno == EEXIST);
    ::setenv("FERRULE_RUNTIME_DIR", longDir.c_str(), 1);
    // A climb out of the directory, a bare separator, no name at all, one longer than a file name
    // may be, and one with blanks, non-ASCII text and a percent sign.
    for (std::string name : { std::string("../../etc/x"), std::string("/"), std::string(""), std::string(4096, 'n'), std::string("a b\t\xc3\xbc%2F") }) {
        SCOPED_TRACE(name.substr(0, 20));
        auto connection = Connection::registerName(*S(name), make<TestHost>());
        ASSERT_TRUE(connection);
        EXPECT_EQ(connection->socketDirectory(), longDir + "/connections");
        // Without a slash the name cannot lead into another directory, whatever else it holds.
        EXPECT_EQ(connection->socketFileName().find('/'), std::string::npos);
        EXPECT_LT(connection->socketFileName().size(), 100u);
        expectServes(*connection);
    }
    ::setenv("FERRULE_RUNTIME_DIR", saved.c_str(), 1);
}

TEST_F(ConnectionTest, AHostOutOfDescriptorsPausesInsteadOfSpinning)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer runtime cannot work without descriptors of its own";
#endif
    auto connection = Connection::registerName(*uniqueName("emfile"), make<TestHost>());
    ASSERT_TRUE(connection);
    // The connect succeeds from the queue alone, so the listener has a client waiting before the
    // descriptors run out.
    FileDescriptor waiting = rawClient(*connection); // queued until the host accepts
    ::testing::internal::CaptureStderr();
    std::vector<int> filler;
    // Duplicates stdin until the process has no descriptor left. The capture was opened before
    // this because it needs a descriptor itself.
    for (int fd; (fd = ::dup(0)) >= 0;)
        filler.push_back(fd);
    EXPECT_EQ(errno, EMFILE);
    // The waiting client keeps the listener readable all this time, so a host that did not pause
    // would wake and complain again and again.
    RunLoop::current().runUntil([] { return false; }, 0.6);
    // Given back before the log is read, since reading the captured text opens a file.
    for (int fd : filler)
        ::close(fd);
    std::string log = ::testing::internal::GetCapturedStderr();
    size_t complaints = 0;
    for (size_t at = log.find("cannot accept"); at != std::string::npos; at = log.find("cannot accept", at + 1))
        ++complaints;
    // At least one complaint shows that the host did run into the shortage; without it the upper
    // bound would prove nothing.
    EXPECT_GE(complaints, 1u);
    EXPECT_LE(complaints, 4u) << "the host kept waking on a listener it could not accept from";
    // Outlasts the pause, so the host is watching its listener again before the final check.
    RunLoop::current().runUntil([] { return false; }, ConnectionServer::AcceptPause + 0.1);
    expectServes(*connection);
}
