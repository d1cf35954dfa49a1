/*
 * Checks FileHandle on regular files, pipes and the standard descriptors: how the position moves,
 * that failures arrive as exceptions, and who closes a descriptor. Open calls answer an empty
 * reference on failure, while operations on an existing handle raise; raisedReason() turns such an
 * exception into its text, so that a test can look for a phrase in it.
 */
#include "tests/support/TempDir.h"

#include "platform/core/Exception.h"
#include "platform/io/FileHandle.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace platform;
using testsupport::TempDir;

namespace {

// Runs f and answers the reason of the NSFileHandleOperationException it raised.
template<typename F>
std::string raisedReason(F f)
{
    // An exception of another type is not caught here and fails the test in the framework. When
    // nothing is raised, the failure is recorded below, so callers may ignore the returned text.
    try {
        f();
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), NSFileHandleOperationException);
        return e.reason();
    }
    ADD_FAILURE() << "nothing was raised";
    return {};
}

} // namespace

TEST(FileHandle, UpdateSeekWriteReadSync)
{
    TempDir dir;
    dir.write("log", "first\n");
    auto h = FileHandle::fileHandleForUpdatingAtPath(dir / "log");
    ASSERT_TRUE(h);
    // "first\n" is 6 bytes long, so the 7 bytes of "second\n" are written from offset 6 and leave
    // the position at 13.
    EXPECT_EQ(h->seekToEndOfFile(), 6u);
    h->writeData(*Data::withBytes("second\n"));
    h->synchronizeFile();
    EXPECT_EQ(h->offsetInFile(), 13u);
    h->seekToFileOffset(6);
    EXPECT_EQ(h->readDataToEndOfFile()->stringView(), "second\n") << "read to end starts at the current position";
    EXPECT_EQ(h->readDataToEndOfFile()->length(), 0u);
    h->seekToFileOffset(0);
    EXPECT_EQ(h->readDataOfLength(3)->stringView(), "fir");
    // After 3 of 13 bytes, 10 are left; asking for 100 gives those 10 and is no error.
    EXPECT_EQ(h->readDataOfLength(100)->stringView(), "st\nsecond\n");
    h->truncateFileAtOffset(5);
    h->closeFile();
    EXPECT_EQ(dir.read("log"), "first");
}

TEST(FileHandle, OpeningNeverCreates)
{
    TempDir dir;
    EXPECT_FALSE(FileHandle::fileHandleForReadingAtPath(dir / "missing"));
    EXPECT_FALSE(FileHandle::fileHandleForWritingAtPath(dir / "missing"));
    EXPECT_FALSE(FileHandle::fileHandleForUpdatingAtPath(dir / "missing"));
    EXPECT_FALSE(FileHandle::fileHandleForUpdatingAtPath(dir.path())) << "a directory cannot be updated";
    dir.write("w", "abc");
    auto w = FileHandle::fileHandleForWritingAtPath(dir / "w");
    ASSERT_TRUE(w);
    // Overwrites one byte at offset 0, so "abc" becomes "Xbc".
    w->writeData(std::string_view("X"));
    w->closeFile();
    EXPECT_EQ(dir.read("w"), "Xbc") << "writing does not truncate";
}

TEST(FileHandle, FailuresRaise)
{
    TempDir dir;
    dir.write("r", "read only");
    auto r = FileHandle::fileHandleForReadingAtPath(dir / "r");
    ASSERT_TRUE(r);
    // The descriptor was opened for reading only, so write fails with EBADF, whose text is
    // expected in the reason.
    EXPECT_NE(raisedReason([&] { r->writeData(std::string_view("x")); }).find("Bad file descriptor"), std::string::npos);
    r->closeFile();
    EXPECT_NE(raisedReason([&] { r->readDataToEndOfFile(); }).find("closed"), std::string::npos);
    raisedReason([&] { r->seekToEndOfFile(); });
    r->closeFile(); // twice is harmless

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The handle owns the write end, so only the read end is closed by hand.
    auto pipeHandle = FileHandle::withFileDescriptor(fds[1], true);
    ::close(fds[0]);
    // A reader that went away: an exception, not a SIGPIPE that ends the test.
    EXPECT_NE(raisedReason([&] { pipeHandle->writeData(std::string_view("lost")); }).find("Broken pipe"), std::string::npos);
    // A pipe has no position, so seeking has to raise as well.
    raisedReason([&] { pipeHandle->seekToFileOffset(3); });
    pipeHandle->synchronizeFile(); // a pipe cannot be synced; that is no failure
}

TEST(FileHandle, StandardOutputIsNeverClosed)
{
    {
        auto out = FileHandle::fileHandleWithStandardOutput();
        EXPECT_EQ(out->fileDescriptor(), 1);
        // Closing ends the use of this handle, as the next line shows, but must leave descriptor 1
        // itself open for the rest of the process.
        out->closeFile();
        EXPECT_THROW(out->writeData(std::string_view("x")), Exception);
    }
    EXPECT_NE(::fcntl(1, F_GETFD), -1) << "fd 1 is still open";
    EXPECT_EQ(FileHandle::fileHandleWithStandardError()->fileDescriptor(), 2);
    EXPECT_EQ(FileHandle::fileHandleWithStandardInput()->fileDescriptor(), 0);

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    { auto borrowed = FileHandle::withFileDescriptor(fds[0], false); }
    // F_GETFD fails on a closed descriptor, which makes it a test for open or closed that moves no
    // data.
    EXPECT_NE(::fcntl(fds[0], F_GETFD), -1) << "a borrowed descriptor stays open";
    { auto owned = FileHandle::withFileDescriptor(fds[0], true); }
    EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1) << "an owned descriptor is closed with its handle";
    ::close(fds[1]);
}
