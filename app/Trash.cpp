#include "app/Trash.h"

#include "app/Directories.h"

#include "platform/io/FileManager.h"
#include "platform/io/UserDirectories.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

namespace {

// Percent-encodes a path for the Path= line, keeping "/" and unreserved bytes.
std::string encodePath(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

} // namespace

std::string moveToTrash(const std::string& given)
{
    // The info file records an absolute path, and the trashed name is the
    // last component even when the path ends in "/".
    std::string path = given;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (!path.empty() && path[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return given + ": cannot tell the working directory: " + std::strerror(errno);
        path = std::string(cwd) + (cwd[1] ? "/" : "") + path;
    }
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return given + ": " + std::strerror(errno);
    if (path == "/")
        return "cannot move / to the trash";
    std::string trash = platform::UserDirectories::dataHome() + "/Trash";
    std::string files = trash + "/files", info = trash + "/info";
    for (const std::string& dir : { files, info })
        if (std::string error = makeDirectories(dir); !error.empty())
            return error;

    std::string name = path.substr(path.find_last_of('/') + 1);
    std::string base = name, extension;
    if (size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) {
        base = name.substr(0, dot);
        extension = name.substr(dot);
    }
    char stamp[32];
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
    std::string text = "[Trash Info]\nPath=" + encodePath(path) + "\nDeletionDate=" + stamp + "\n";

    // The info file is created exclusively first: it reserves the name
    // against another process trashing a file of the same name.
    for (int n = 1; n < 10000; ++n) {
        std::string candidate = n == 1 ? name : base + "." + std::to_string(n) + extension;
        std::string infoPath = info + "/" + candidate + ".trashinfo";
        int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return "cannot write " + infoPath + ": " + std::strerror(errno);
        }
        bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
        close(fd);
        std::string target = files + "/" + candidate;
        if (written && access(target.c_str(), F_OK) != 0) {
            if (rename(path.c_str(), target.c_str()) == 0)
                return {};
            // Another file system: copy into the trash, then remove the original.
            if (errno == EXDEV) {
                auto& fm = *platform::FileManager::defaultManager();
                if (!fm.copyPath_toPath(path, target)) {
                    // A failed copy leaves nothing in the trash.
                    std::string reason = fm.lastError();
                    unlink(infoPath.c_str());
                    return "cannot move " + path + " to the trash: " + reason;
                }
                if (fm.removeFileAtPath_handler(path))
                    return {};
                // Part of the original may be gone already: the copy in the
                // trash, with its info file, is then the only whole one, so
                // it stays.
                return "copied " + path + " to the trash as " + target + " but could not remove the original: " + fm.lastError();
            }
            std::string reason = std::strerror(errno);
            unlink(infoPath.c_str());
            return "cannot move " + path + " to the trash: " + reason;
        }
        unlink(infoPath.c_str());
        if (!written)
            return "cannot write " + infoPath;
    }
    return "no free name in the trash for " + name;
}

} // namespace app
