/*
 * Points descriptor 2 at a file in the object's own temporary directory, so writes that bypass the
 * C++ streams are caught too; finish() or the destructor puts the saved descriptor back.
 */
#include "StderrCapture.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform::testing {

StderrCapture::StderrCapture()
{
    int fd = ::open((m_dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    m_saved = ::dup(2);
    ::dup2(fd, 2);
    ::close(fd);
}

StderrCapture::~StderrCapture()
{
    restore();
}

std::string StderrCapture::finish()
{
    restore();
    return m_dir.read("stderr");
}

void StderrCapture::restore()
{
    // The -1 set below makes a second call, such as the destructor's after finish(), do nothing.
    if (m_saved >= 0) {
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }
}

} // namespace platform::testing
