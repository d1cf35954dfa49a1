#include "platform/pasteboard/PasteboardStore.h"

#include "platform/core/Exception.h"
#include "platform/io/ConsoleLog.h"
#include "platform/io/UserDirectories.h"
#include "platform/pasteboard/FileLock.h"
#include "platform/pasteboard/PasteboardName.h"
#include "platform/pasteboard/PasteboardTypes.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <unistd.h>

namespace platform::pasteboard::PasteboardStore {

static constexpr std::string_view StoreLockName = ".lock";
static constexpr int MaxAttempts = 32; // create/remove races before giving up

[[noreturn]] static void refuse(const std::string& reason)
{
    Exception::raise(NSPasteboardCommunicationException, "the pasteboard store cannot be used: " + reason);
}

Fd open()
{
    std::string runtime = UserDirectories::runtimeDirectory();
    if (auto why = UserDirectories::ensurePrivateDirectory(runtime); !why.empty())
        refuse(why);
    std::string path = runtime + "/pasteboards";
    if (auto why = UserDirectories::ensurePrivateDirectory(path); !why.empty())
        refuse(why);
    int fd = fs::openAt(AT_FDCWD, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd < 0)
        refuse("cannot open " + path + ": " + fs::describe(fd));
    Fd store(fd);
    // Checked again on the open directory: the path may have been swapped.
    struct stat st;
    if (fs::statFd(fd, st) != 0 || st.st_uid != ::getuid() || (st.st_mode & 0077))
        refuse(path + " changed while it was being opened");
    return store;
}

static std::string temporaryName(std::string_view prefix)
{
    return std::string(prefix) + std::to_string(::getpid()) + "." + fs::randomHex(8);
}

std::optional<PasteboardState> readState(int dirFd)
{
    std::string bytes;
    if (fs::readFile(dirFd, "state", bytes, PasteboardState::MaxFileLength) != 0)
        return std::nullopt;
    return PasteboardState::parse(bytes);
}

void writeState(int dirFd, const PasteboardState& state)
{
    std::string tmp = temporaryName("s.");
    int fd = fs::openAt(dirFd, tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0)
        fs::fail("cannot write the pasteboard's state", fd);
    Fd file(fd);
    std::string bytes = state.serialize();
    int r = fs::writeAll(fd, bytes.data(), bytes.size());
    if (r == 0)
        r = fs::renameAt(dirFd, tmp, "state", false);
    if (r != 0) {
        fs::unlinkAt(dirFd, tmp);
        fs::fail("cannot write the pasteboard's state", r);
    }
}

enum class Found { Folder, Nothing, Damaged };

// Whether `name` in the store is still the directory described by `st`.
static bool stillNamed(int storeFd, const std::string& name, const struct stat& st)
{
    struct stat now;
    return fs::statAt(storeFd, name, now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev;
}

// Folder: `out` is the open folder. Nothing: no folder, or one being removed
// right now (look again). Damaged: a folder under its name without a lock
// file; `out` holds its directory only.
static Found openExisting(int storeFd, const std::string& name, Folder& out)
{
    int d = fs::openAt(storeFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (d < 0) {
        if (d != -ENOENT)
            fs::fail("cannot open pasteboard folder " + name, d);
        return Found::Nothing;
    }
    Fd dir(d);
    struct stat st;
    if (int r = fs::statFd(d, st); r != 0)
        fs::fail("cannot inspect pasteboard folder " + name, r);
    int l = fs::openAt(d, "lock", O_RDWR | O_NOFOLLOW);
    if (l < 0) {
        // No lock file (or a link or folder in its place). Removal moves a
        // folder away before it deletes the lock, and creation makes the lock
        // before the folder gets its name: so a folder that still has its
        // name is damaged, not being removed. The open folder keeps its
        // inode number from being reused, so the comparison is sound.
        if (l != -ENOENT && l != -ELOOP && l != -EISDIR && l != -ENXIO)
            fs::fail("cannot open the lock of pasteboard folder " + name, l);
        if (!stillNamed(storeFd, name, st))
            return Found::Nothing;
        out = Folder { name, std::move(dir), Fd(), st.st_dev, st.st_ino };
        return Found::Damaged;
    }
    out = Folder { name, std::move(dir), Fd(l), st.st_dev, st.st_ino };
    return Found::Folder;
}

static Fd openStoreLock(int storeFd)
{
    int l = fs::openAt(storeFd, std::string(StoreLockName), O_RDWR | O_CREAT, 0600);
    if (l < 0)
        fs::fail("cannot lock the pasteboard store", l);
    return Fd(l);
}

// Takes a damaged folder out of the store the way removal does, so the name
// gets a fresh folder, and processes still holding the old one see it gone
// and move on. Called with the store's lock held: two processes that found
// the same damage never both move a folder, or the second would take the
// fresh one the first made.
static void setAsideDamaged(int storeFd, const Folder& damaged)
{
    struct stat st {};
    st.st_dev = damaged.device;
    st.st_ino = damaged.inode;
    int l = fs::openAt(damaged.dir.get(), "lock", O_RDWR | O_NOFOLLOW);
    if (l >= 0) {
        Fd(l).reset(); // mended meanwhile: nothing to set aside
        return;
    }
    if (!stillNamed(storeFd, damaged.name, st))
        return; // set aside by another process already
    std::string dead = temporaryName(".dead.");
    if (int r = fs::renameAt(storeFd, damaged.name, dead, true); r != 0) {
        if (r == -ENOENT)
            return;
        fs::fail("cannot set aside the damaged pasteboard folder " + damaged.name, r);
    }
    if (!stillNamed(storeFd, dead, st)) {
        // A process holding the old folder's lock removed it and a fresh one
        // took the name between the check and the rename: put that one back.
        if (int r = fs::renameAt(storeFd, dead, damaged.name, true); r != 0)
            consoleLogLineUTF8("pasteboard folder " + damaged.name + " was taken for a damaged one and cannot go back (" + std::strerror(-r)
                + "); it is left as " + dead);
        return;
    }
    consoleLogLineUTF8("pasteboard folder " + damaged.name + " has no lock file: set aside as damaged; the name starts afresh, empty");
    fs::removeFlatDirectory(storeFd, dead);
}

// Prepares a complete folder under a hidden name and moves it into place;
// false when another process got there first.
static bool createFolder(int storeFd, const std::string& name, std::u16string_view fullName)
{
    std::string tmp = temporaryName(".new.");
    if (int r = fs::makeDirectoryAt(storeFd, tmp, 0700); r != 0)
        fs::fail("cannot create a pasteboard", r);
    try {
        int d = fs::openAt(storeFd, tmp, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (d < 0)
            fs::fail("cannot create a pasteboard", d);
        Fd dir(d);
        int l = fs::openAt(d, "lock", O_RDWR | O_CREAT | O_EXCL, 0600);
        if (l < 0)
            fs::fail("cannot create a pasteboard", l);
        Fd(l).reset();
        PasteboardState state;
        // A fresh pasteboard starts at a random generation, so a writer that
        // declared on a removed pasteboard of the same name is refused.
        state.generation = fs::randomNumber() >> 16;
        state.name = fullName;
        writeState(d, state);
    } catch (...) {
        fs::removeFlatDirectory(storeFd, tmp);
        throw;
    }
    int r = fs::renameAt(storeFd, tmp, name, true);
    if (r == 0)
        return true;
    fs::removeFlatDirectory(storeFd, tmp);
    if (r != -EEXIST && r != -ENOTEMPTY)
        fs::fail("cannot create a pasteboard", r);
    return false;
}

static std::vector<std::string> listStore(int storeFd)
{
    std::vector<std::string> out;
    int fd = fs::openAt(storeFd, ".", O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        fs::fail("cannot list the pasteboard store", fd);
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        fs::fail("cannot list the pasteboard store", ENOMEM);
    }
    while (dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            out.emplace_back(e->d_name);
    }
    ::closedir(dir);
    return out;
}

static std::optional<std::u16string> nameInFolder(int storeFd, const std::string& folder)
{
    int d = fs::openAt(storeFd, folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (d < 0)
        return std::nullopt;
    Fd dir(d);
    auto state = readState(d);
    return state ? std::optional(state->name) : std::nullopt;
}

// Long names share a stem with any name of the same hash: the probes are
// searched and created under the store's lock, so one name gets one folder.
static Folder openHashed(int storeFd, const PasteboardName::Encoded& encoded, std::u16string_view name)
{
    Fd storeLock = openStoreLock(storeFd);
    for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
        FileLock lock(storeLock.get(), FileLock::Mode::Exclusive);
        std::set<unsigned> used;
        for (auto& entry : listStore(storeFd)) {
            if (entry.compare(0, encoded.folder.size(), encoded.folder) != 0)
                continue;
            const char* digits = entry.c_str() + encoded.folder.size();
            char* end = nullptr;
            unsigned long k = std::strtoul(digits, &end, 10);
            if (!*digits || *end)
                continue;
            used.insert(unsigned(k));
            Folder folder;
            if (nameInFolder(storeFd, entry) != name)
                continue;
            Found found = openExisting(storeFd, entry, folder);
            if (found == Found::Folder)
                return folder;
            if (found == Found::Damaged) {
                setAsideDamaged(storeFd, folder);
                used.erase(unsigned(k)); // its probe is free again
            }
        }
        unsigned k = 0;
        while (used.count(k))
            ++k;
        std::string folderName = PasteboardName::probeFolder(encoded, k);
        createFolder(storeFd, folderName, name);
    }
    fs::fail("cannot open the pasteboard", EAGAIN);
}

Folder openFolder(int storeFd, std::u16string_view name)
{
    auto encoded = PasteboardName::encode(name);
    if (encoded.hashed)
        return openHashed(storeFd, encoded, name);
    for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
        Folder folder;
        Found found = openExisting(storeFd, encoded.folder, folder);
        if (found == Found::Folder)
            return folder;
        if (found == Found::Damaged) {
            Fd storeLock = openStoreLock(storeFd);
            FileLock lock(storeLock.get(), FileLock::Mode::Exclusive);
            setAsideDamaged(storeFd, folder);
        }
        createFolder(storeFd, encoded.folder, name);
    }
    fs::fail("cannot open the pasteboard", EAGAIN);
}

bool isCurrent(int storeFd, const Folder& folder)
{
    struct stat st;
    return fs::statAt(storeFd, folder.name, st) == 0 && st.st_ino == folder.inode && st.st_dev == folder.device;
}

static bool hasDeadOwner(const std::string& name, std::string_view prefix)
{
    // "<prefix><pid>.<random>"
    if (name.compare(0, prefix.size(), prefix) != 0)
        return false;
    int pid = std::atoi(name.c_str() + prefix.size());
    return pid > 0 && !fs::processIsAlive(pid);
}

void removeStaleFiles(int dirFd, uint64_t generation)
{
    PasteboardState current;
    current.generation = generation;
    std::string keep = current.valueFileName(0);
    keep.resize(keep.rfind('.') + 1); // "v.<generation>."
    for (auto& entry : listStore(dirFd)) {
        bool stale = false;
        if (entry.compare(0, 2, "v.") == 0)
            stale = entry.compare(0, keep.size(), keep) != 0;
        else if (entry.compare(0, 2, "s.") == 0 || entry.compare(0, 2, "l.") == 0)
            stale = true; // only ever named while the lock we hold is held
        else
            stale = hasDeadOwner(entry, "t.");
        if (stale)
            fs::unlinkAt(dirFd, entry);
    }
}

void removeFolder(int storeFd, const std::string& folder)
{
    std::string dead = temporaryName(".dead.");
    if (int r = fs::renameAt(storeFd, folder, dead, true); r != 0) {
        if (r == -ENOENT)
            return;
        fs::fail("cannot remove the pasteboard", r);
    }
    fs::removeFlatDirectory(storeFd, dead);
}

std::vector<std::u16string> names(int storeFd)
{
    std::vector<std::u16string> out;
    for (auto& entry : listStore(storeFd)) {
        if (entry[0] == '.') {
            if (hasDeadOwner(entry, ".new.") || hasDeadOwner(entry, ".dead."))
                fs::removeFlatDirectory(storeFd, entry);
            continue;
        }
        if (auto name = nameInFolder(storeFd, entry))
            out.push_back(std::move(*name));
    }
    return out;
}

} // namespace platform::pasteboard::PasteboardStore
