/*
 * Checks the QOSecurity functions for file handles against their counterparts for data in memory.
 * Each test writes pattern bytes to a file in a temporary directory, opens a handle on it and
 * compares results. The handle's position is the state that matters: an operation starts there and
 * leaves it at the end of the file, so a test opens a new handle when it needs the content again.
 */
#include "veruru/FileHandleSecurity.h"
#include "veruru/Security.h"

#include "TestSupport.h"

#include "platform/io/FileManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace VeruruTest;
using platform::Data;
using platform::FileHandle;
using platform::Ref;

class FileHandleSecurity : public ::testing::Test {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/veruru-test-XXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        m_dir = dir;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Each call writes to a new name, so a file that an earlier handle still has open is not
    // replaced.
    std::string file(const std::vector<uint8_t>& bytes)
    {
        std::string path = m_dir + "/f" + std::to_string(m_count++);
        EXPECT_TRUE(platform::FileManager::defaultManager()->writeToFile_atomically(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path));
        return path;
    }

    std::string m_dir;
    int m_count = 0;
};

} // namespace

TEST_F(FileHandleSecurity, FingerprintTwiceGivesTheFileThenEmptyData)
{
    // Longer than one read piece, so the streamed digest is exercised.
    const std::vector<uint8_t> bytes = pattern((1 << 20) * 2 + 77);
    Ref<FileHandle> handle = FileHandle::fileHandleForReadingAtPath(file(bytes));
    ASSERT_TRUE(handle);
    EXPECT_EQ(bytesOf(QOSecurity::fingerprint(*handle)), bytesOf(Veruru::QOCreateFingerprintForData(*Data::withBytes(bytes.data(), bytes.size()))));
    // The first call left the handle at the end, so this one digests nothing and gives the MD5 of
    // empty input.
    EXPECT_EQ(Veruru::hexString(bytesOf(QOSecurity::fingerprint(*handle))), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST_F(FileHandleSecurity, ReadsFromThePositionToTheEnd)
{
    const std::vector<uint8_t> bytes = pattern(1000);
    Ref<Data> key = Data::withBytes(pattern(16).data(), 16);
    Ref<FileHandle> handle = FileHandle::fileHandleForReadingAtPath(file(bytes));
    // Skips 10 of the 1000 bytes, so the ciphertext must decipher to the last 990.
    handle->seekToFileOffset(10);
    Ref<Data> cipher = QOSecurity::encryptedDataWithKey(*handle, *key);
    EXPECT_EQ(handle->offsetInFile(), 1000u);
    EXPECT_EQ(bytesOf(Veruru::QODecryptData(*cipher, *key)), std::vector<uint8_t>(bytes.begin() + 10, bytes.end()));

    Ref<FileHandle> cipherFile = FileHandle::fileHandleForReadingAtPath(file(bytesOf(cipher)));
    EXPECT_EQ(bytesOf(QOSecurity::decryptedDataWithKey(*cipherFile, *key)), std::vector<uint8_t>(bytes.begin() + 10, bytes.end()));

    Ref<FileHandle> again = FileHandle::fileHandleForReadingAtPath(file(bytes));
    EXPECT_TRUE(QOSecurity::verifyFingerprint(*again, *Veruru::QOCreateFingerprintForData(*Data::withBytes(bytes.data(), bytes.size()))));
    Ref<FileHandle> third = FileHandle::fileHandleForReadingAtPath(file(bytes));
    // Starting one byte in leaves 999 bytes to digest, so the fingerprint of the whole file must
    // not match.
    third->seekToFileOffset(1);
    EXPECT_FALSE(QOSecurity::verifyFingerprint(*third, *Veruru::QOCreateFingerprintForData(*Data::withBytes(bytes.data(), bytes.size()))));
}
