#include "platform/connection/FileDescriptor.h"

#include <unistd.h>

namespace platform::ipc {

void FileDescriptor::reset()
{
    if (m_fd >= 0)
        ::close(m_fd); // close is not retried on EINTR: the descriptor is gone either way on Linux
    m_fd = -1;
}

} // namespace platform::ipc
