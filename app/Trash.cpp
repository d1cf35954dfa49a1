#include "app/Trash.h"

#include "app/Directories.h"

#include "platform/io/FileManager.h"
#include "platform/io/UserDirectories.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string_view>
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

constexpr std::string_view InfoSuffix = ".trashinfo";

// The n-th name tried for the entry: the file's own name, then
// "base.n.extension". Only the files/ and info/ names must match, so where
// "<name>.trashinfo" would be too long a file name, the base is cut (at a
// character, not inside one); Path= keeps the whole original name.
std::string entryName(const std::string& base, const std::string& extension, int n, size_t nameMax)
{
    std::string number = n == 1 ? std::string() : "." + std::to_string(n);
    size_t room = nameMax > InfoSuffix.size() ? nameMax - InfoSuffix.size() : 0;
    // A file system of very short names is left to refuse the name.
    if (base.size() + number.size() + extension.size() <= room || room < 32)
        return base + number + extension;
    // An extension that leaves little room for the base goes with it.
    std::string whole = base, tail = extension;
    if (number.size() + tail.size() + 16 > room) {
        whole += tail;
        tail.clear();
    }
    size_t cut = room - number.size() - tail.size();
    while (cut > 0 && (static_cast<unsigned char>(whole[cut]) & 0xC0) == 0x80)
        --cut;
    return whole.substr(0, cut) + number + tail;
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
    long nameMax = pathconf(info.c_str(), _PC_NAME_MAX);
    if (nameMax <= 0)
        nameMax = NAME_MAX;

    // The info file is created exclusively first: it reserves the name
    // against another process trashing a file of the same name.
    for (int n = 1; n < 10000; ++n) {
        std::string candidate = entryName(base, extension, n, size_t(nameMax));
        std::string infoPath = info + "/" + candidate + std::string(InfoSuffix);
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
