/*
 * Walks up the process tree by asking parentOf() for one parent at a time, where 0 stands for
 * unknown and ends the walk.
 */
#include "platform/connection/ProcessAncestry.h"

#include "platform/connection/System.h"

#include <charconv>
#include <string>
#include <unistd.h>

namespace platform::ipc::ProcessAncestry {

pid_t parentOf(pid_t pid)
{
    auto text = System::readSmallFile("/proc/" + std::to_string(pid) + "/stat");
    if (!text)
        return 0;
    // "pid (comm) state ppid ...": comm may hold spaces and parentheses, so
    // the fields are read after the last ')'.
    const std::string& s = text.value();
    size_t close = s.rfind(')');
    if (close == std::string::npos || close + 4 >= s.size())
        return 0;
    // In "12 (a) b) S 7 1" the last ')' is followed by a space and the state, so the search from
    // close + 2 finds the space before 7.
    size_t ppidStart = s.find(' ', close + 2);
    if (ppidStart == std::string::npos)
        return 0;
    ++ppidStart;
    pid_t ppid = 0;
    auto [end, ec] = std::from_chars(s.data() + ppidStart, s.data() + s.size(), ppid);
    if (ec != std::errc())
        return 0;
    return ppid;
}

std::vector<pid_t> ancestorsOfCurrentProcess(size_t maxDepth)
{
    std::vector<pid_t> chain;
    pid_t pid = ::getppid();
    while (pid > 0 && chain.size() < maxDepth) {
        chain.push_back(pid);
        if (pid == 1)
            break;
        pid = parentOf(pid);
    }
    return chain;
}

} // namespace platform::ipc::ProcessAncestry
