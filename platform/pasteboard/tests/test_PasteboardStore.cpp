/*
 * Checks which directories the store creates and which existing ones it refuses to use. Each
 * refusal test prepares a bad runtime directory, then opens a pasteboard through refusal() and
 * looks for the expected words in the exception's reason.
 */
#include "PasteboardTestSupport.h"

#include "platform/core/Exception.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/pasteboard/PasteboardTypes.h"

#include <sys/stat.h>

using namespace platform;

class PasteboardStoreTest : public pbtest::RuntimeDirectoryTest {
protected:
    // Gives the reason of the exception, or an empty string when the pasteboard opened. The
    // searches in the tests then find nothing and fail.
    std::string refusal()
    {
        try {
            Pasteboard::pasteboardWithName(*S("x"));
        } catch (const Exception& e) {
            EXPECT_EQ(e.name(), NSPasteboardCommunicationException);
            return e.reason();
        }
        return "";
    }
};

TEST_F(PasteboardStoreTest, CreatesThePrivateDirectories)
{
    Pasteboard::pasteboardWithName(*S("x"));
    struct stat st;
    ASSERT_EQ(::stat(m_runtime.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(store().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PasteboardStoreTest, RefusesALooseRuntimeDirectory)
{
    ASSERT_EQ(::mkdir(m_runtime.c_str(), 0755), 0);
    // mkdir's mode is cut by the umask: with 077, 0755 would become 0700 and pass as private.
    // chmod sets the exact bits.
    ASSERT_EQ(::chmod(m_runtime.c_str(), 0755), 0);
    EXPECT_NE(refusal().find("accessible to other users"), std::string::npos);
    // The store inside it is checked as well.
    ASSERT_EQ(::chmod(m_runtime.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(store().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(store().c_str(), 0777), 0);
    EXPECT_NE(refusal().find("accessible to other users"), std::string::npos);
    // The refusal comes before any folder for "x" is made.
    EXPECT_FALSE(std::filesystem::exists(store() + "/nx"));
}

TEST_F(PasteboardStoreTest, RefusesAForeignRuntimeDirectory)
{
    // Root can give a directory away but owns "/"; other users cannot, so they point at "/"
    // instead.
    if (::getuid() == 0) {
        ASSERT_EQ(::mkdir(m_runtime.c_str(), 0700), 0);
        ASSERT_EQ(::chown(m_runtime.c_str(), 65534, 65534), 0);
    } else {
        m_runtime = "/"; // root's, never ours
        ::setenv("FERRULE_RUNTIME_DIR", "/", 1);
    }
    EXPECT_NE(refusal().find("belongs to another user"), std::string::npos);
}

TEST_F(PasteboardStoreTest, RefusesALinkAsTheRuntimeDirectory)
{
    ASSERT_EQ(::mkdir((m_root + "/real").c_str(), 0700), 0);
    // The link leads to a private directory of our own, so the link itself is the only ground for
    // refusal.
    ASSERT_EQ(::symlink((m_root + "/real").c_str(), m_runtime.c_str()), 0);
    EXPECT_NE(refusal().find("not a directory"), std::string::npos);
}
