// FileManager's operations on whole trees: removal, copy and move. They work
// relative to open directory descriptors and never follow a link inside the
// tree, so a link cannot lead them out of it.

#include "platform/io/FileManager.h"

#include "platform/core/Number.h"
#include "platform/io/System.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

// Counted from 0 at the path the caller gave: directories at depths 0 to 511 are entered and one
// at 512 is refused. Removal holds a descriptor open for each level while it recurses, so the
// limit bounds open descriptors as well as stack use.
static constexpr int MaximumTreeDepth = 512;

// No answer counts as a refusal, like a null handler or one without the method, so the removal
// stops unless told to go on.
bool FileManager::askHandler(Object* handler, const std::string& path, const std::string& reason)
{
    static constexpr std::string_view selector = "fileManager:shouldProceedAfterError:";
    if (!handler || !handler->respondsToSelector(selector))
        return false;
    auto info = Dictionary::of({ { S("Path"), S(path) }, { S("Error"), S(reason) } });
    auto answer = cast<Number>(handler->perform(selector, { Ref<Object>(this), info }));
    return answer && answer->boolValue();
}

// Trailing slashes are stripped first, so "a/../" and "//" are caught as well as ".." and "/".
static bool isDotName(const std::string& path)
{
    std::string last = lastPathComponent(path);
    return last == "." || last == ".." || last == "/";
}

// name is resolved against dirfd; path is the text for errors and the handler. When a/b/c cannot
// be removed, the loop for a/b asks about a/b/c. After a yes, a/b itself stays and returns false,
// so the loop for a asks about a/b. The handler is thus asked again at each level up, though not
// about the root, and the whole call still returns false.
bool FileManager::removeEntryAt(int dirfd, const std::string& name, const std::string& path, Object* handler, int depth)
{
    auto st = sys::fstatat(dirfd, name, AT_SYMLINK_NOFOLLOW);
    if (!st)
        return fail(sys::makeError(st.error().code, "remove", path).text);
    if (!S_ISDIR(st->st_mode)) {
        if (auto r = sys::unlinkat(dirfd, name, 0); !r)
            return fail(sys::makeError(r.error().code, "remove", path).text);
        return true;
    }
    if (depth >= MaximumTreeDepth)
        return fail("remove " + path + ": the tree is more than " + std::to_string(MaximumTreeDepth) + " levels deep");
    // If the entry was swapped for a link since the fstatat, these flags make the open fail
    // instead of leading into the target.
    auto fd = sys::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (!fd)
        return fail(sys::makeError(fd.error().code, "open", path).text);
    auto listFd = sys::dup(fd.value());
    auto names = listFd ? sys::listDirectoryFd(listFd.value(), path) : sys::ErrorOr<std::vector<std::string>>(listFd.error());
    if (!names) {
        sys::close(fd.value());
        return fail(names.error().text);
    }
    bool complete = true;
    for (const auto& child : names.value()) {
        if (removeEntryAt(fd.value(), child, appendPathComponent(path, child), handler, depth + 1))
            continue;
        complete = false;
        if (!askHandler(handler, appendPathComponent(path, child), lastError())) {
            sys::close(fd.value());
            return false;
        }
    }
    sys::close(fd.value());
    // A child that stayed means the directory is not empty, so removing it would normally fail and
    // overwrite the child's error.
    if (!complete)
        return false; // lastError() names the first entry that stayed
    if (auto r = sys::unlinkat(dirfd, name, AT_REMOVEDIR); !r)
        return fail(sys::makeError(r.error().code, "remove", path).text);
    return true;
}

bool FileManager::removeFileAtPath_handler(const PathArg& path, Object* handler)
{
    if (path.empty())
        return fail("cannot remove an empty path");
    if (isDotName(path.str()))
        return fail("refusing to remove " + path.str());
    return removeEntryAt(AT_FDCWD, path.str(), path.str(), handler, 0);
}

// Copies until read gives 0 instead of relying on the size from lstat, so a file that grows or
// shrinks meanwhile is still read to its end.
static sys::Status copyFileBytes(int from, int to, const std::string& path)
{
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        auto n = sys::read(from, buffer.data(), buffer.size());
        if (!n)
            return sys::makeError(n.error().code, "read", path);
        if (n.value() == 0)
            return sys::success();
        if (auto w = sys::writeAll(to, buffer.data(), n.value()); !w)
            return w;
    }
}

bool FileManager::copyEntry(const std::string& from, const std::string& to, int depth, bool* created)
{
    auto st = sys::lstat(from);
    if (!st)
        return fail(st.error().text);
    double accessed = double(st->st_atim.tv_sec) + st->st_atim.tv_nsec / 1e9;
    double modified = double(st->st_mtim.tv_sec) + st->st_mtim.tv_nsec / 1e9;
    mode_t mode = st->st_mode & 07777;
    if (S_ISLNK(st->st_mode)) {
        auto target = sys::readlink(from);
        if (!target)
            return fail(target.error().text);
        if (auto r = sys::symlink(target.value(), to); !r)
            return fail(r.error().text);
        if (created)
            *created = true;
        (void)sys::setTimes(to, accessed, modified, false);
        return true;
    }
    if (S_ISDIR(st->st_mode)) {
        if (depth >= MaximumTreeDepth)
            return fail("copy " + from + ": the tree is more than " + std::to_string(MaximumTreeDepth) + " levels deep");
        // Listed before mkdir, so an unreadable folder fails with nothing made at the destination.
        auto names = sys::listDirectory(from);
        if (!names)
            return fail(names.error().text);
        // Private while it fills; its own mode at the end.
        if (auto r = sys::mkdir(to, 0700); !r)
            return fail(r.error().text);
        if (created)
            *created = true;
        for (const auto& name : names.value())
            if (!copyEntry(appendPathComponent(from, name), appendPathComponent(to, name), depth + 1))
                return false;
        // Comes after the children: a source mode such as 0555 would stop an ordinary user from
        // creating entries in the copy. The times follow last, since each new entry updates the
        // folder's modification time.
        if (auto r = sys::chmod(to, mode); !r)
            return fail(r.error().text);
        (void)sys::setTimes(to, accessed, modified, true);
        return true;
    }
    if (!S_ISREG(st->st_mode))
        return fail("cannot copy " + from + ": not a regular file, directory or link");
    auto in = sys::open(from, O_RDONLY | O_NOFOLLOW);
    if (!in)
        return fail(in.error().text);
    // O_EXCL refuses any existing entry, even a dangling link, and 0600 keeps the contents from
    // other users until fchmod sets the source's mode.
    auto out = sys::open(to, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (!out) {
        sys::close(in.value());
        return fail(out.error().text);
    }
    if (created)
        *created = true;
    auto copied = copyFileBytes(in.value(), out.value(), from);
    // Carries the copy's error on when the copy failed, so both descriptors are closed before
    // either failure is reported.
    sys::Status moded = copied ? sys::fchmod(out.value(), mode) : copied;
    sys::close(in.value());
    sys::close(out.value());
    if (!moded)
        return fail(moded.error().text);
    (void)sys::setTimes(to, accessed, modified, true);
    return true;
}

bool FileManager::copyPath_toPath(const PathArg& source, const PathArg& destination, Object* handler)
{
    const std::string& from = source.str();
    const std::string& to = destination.str();
    if (from.empty() || to.empty())
        return fail("cannot copy with an empty path");
    if (sys::lstat(to))
        return fail("cannot copy to " + to + ": it already exists");
    // A folder copied into itself would never end.
    auto realFrom = sys::realpath(from);
    // The destination does not exist yet, so its parent is what realpath can resolve.
    std::string toParent = deletingLastPathComponent(absolutePath(to));
    auto realToParent = sys::realpath(toParent.empty() ? "." : toParent);
    if (realFrom && realToParent) {
        // The added slash stops /a/b from matching /a/bc. Copying /a/b to /a/b/c compares "/a/b/"
        // with itself and is refused.
        std::string a = realFrom.value() + "/";
        std::string b = realToParent.value() + "/";
        if (b.compare(0, a.size(), a) == 0)
            return fail("cannot copy " + from + " into itself");
    }
    // Only what this copy made is taken away again: when the destination
    // could not be made, whatever is there now belongs to someone else.
    bool created = false;
    if (copyEntry(from, to, 0, &created))
        return true;
    // Saved first, since the cleanup can set an error of its own.
    std::string reason = lastError();
    if (created)
        removeEntryAt(AT_FDCWD, to, to, nullptr, 0);
    return fail(reason);
}

bool FileManager::movePath_toPath(const PathArg& source, const PathArg& destination, Object* handler)
{
    const std::string& from = source.str();
    const std::string& to = destination.str();
    if (from.empty() || to.empty())
        return fail("cannot move with an empty path");
    // Whatever appears at the destination meanwhile is never replaced: the
    // kernel checks as it renames. Only a file system that cannot promise
    // that is checked beforehand.
    auto renamed = sys::renameNoReplace(from, to);
    // rename also gives EINVAL for a directory moved below itself; the plain rename then fails the
    // same way and its error is returned further down.
    if (!renamed && renamed.error().code == EINVAL) {
        if (sys::lstat(to))
            return fail("cannot move to " + to + ": it already exists");
        renamed = sys::rename(from, to);
    }
    if (renamed)
        return true;
    if (renamed.error().code == EEXIST)
        return fail("cannot move to " + to + ": it already exists");
    if (renamed.error().code != EXDEV)
        return fail(renamed.error().text);
    if (!copyPath_toPath(from, to, handler))
        return false;
    // The copy is complete by now and stays, while the source may be partly gone. A false result
    // therefore does not mean that the destination is absent.
    if (!removeFileAtPath_handler(from, handler))
        return fail("moved " + from + " to " + to + " but could not remove the original: " + lastError());
    return true;
}

} // namespace platform
