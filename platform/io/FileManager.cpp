/*
 * Carries out file operations through the sys wrappers and reports failure as false or none, with
 * the reason kept per thread for lastError. Reads are bounded by a size limit and refuse anything
 * but regular files. Atomic writes go to a temporary file beside the target, which is synced and
 * then renamed over it. Creating a file or directory builds on the same writing and
 * attribute-changing methods. A success does not clear the reason, and the plain existence and
 * access tests do not set one, so lastError has meaning only right after a failure that reports
 * through fail.
 */
#include "platform/io/FileManager.h"

#include "platform/core/Date.h"
#include "platform/core/Number.h"
#include "platform/io/System.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace platform {

// Per thread because the default manager is shared: a failure in one thread must not replace the
// reason another is about to read.
static thread_local std::string t_lastError;

const Ref<FileManager>& FileManager::defaultManager()
{
    static const Ref<FileManager> shared = make<FileManager>();
    return shared;
}

const std::string& FileManager::lastError() const
{
    return t_lastError;
}

// Returns false so that a bool method can end with it; methods that return an object call it and
// then return none. It is const because the text lives outside the object.
bool FileManager::fail(std::string reason) const
{
    t_lastError = std::move(reason);
    return false;
}

// stat follows links, so a link whose target is missing counts as not existing.
bool FileManager::fileExistsAtPath(const PathArg& path) const
{
    return !path.empty() && sys::stat(path.str()).ok();
}

bool FileManager::fileExistsAtPath_isDirectory(const PathArg& path, bool* isDirectory) const
{
    auto st = sys::stat(path.str());
    // Written on failure as well, as false, so the caller need not initialise it.
    if (isDirectory)
        *isDirectory = st.ok() && S_ISDIR(st->st_mode);
    return st.ok();
}

bool FileManager::isReadableFileAtPath(const PathArg& path) const { return sys::access(path.str(), R_OK); }
bool FileManager::isWritableFileAtPath(const PathArg& path) const { return sys::access(path.str(), W_OK); }
bool FileManager::isExecutableFileAtPath(const PathArg& path) const { return sys::access(path.str(), X_OK); }

// Removing an entry changes its directory, not the file, so the permissions that count are those
// of the parent. lstat makes a link answer for itself. Whether a directory is empty is not
// checked.
bool FileManager::isDeletableFileAtPath(const PathArg& path) const
{
    auto entry = sys::lstat(path.str());
    if (!entry)
        return false;
    // A bare name such as a.txt has no parent part and lies in the current directory.
    std::string parent = deletingLastPathComponent(path.str());
    if (parent.empty())
        parent = ".";
    if (!sys::access(parent, W_OK | X_OK))
        return false;
    auto dir = sys::stat(parent);
    if (!dir)
        return false;
    // In a sticky directory such as /tmp, write permission is not enough: only root, the entry's
    // owner or the directory's owner may remove it.
    if (dir->st_mode & S_ISVTX) {
        uid_t me = geteuid();
        return me == 0 || entry->st_uid == me || dir->st_uid == me;
    }
    return true;
}

static Ref<String> nameString(const std::string& name)
{
    // FIXME: a name that is not UTF-8 comes back lossy and cannot address its file.
    if (auto s = String::fromUTF8(name))
        return s;
    return String::fromUTF8Lossy(name);
}

// An empty directory gives an empty array, while none means the listing failed.
Ref<Array> FileManager::directoryContentsAtPath(const PathArg& path)
{
    auto names = sys::listDirectory(path.str());
    if (!names) {
        fail(names.error().text);
        return {};
    }
    auto result = MutableArray::withCapacity(names->size());
    for (const auto& name : names.value())
        result->addObject(nameString(name));
    return result;
}

static std::string_view fileTypeName(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFDIR: return NSFileTypeDirectory;
    case S_IFREG: return NSFileTypeRegular;
    case S_IFLNK: return NSFileTypeSymbolicLink;
    case S_IFSOCK: return NSFileTypeSocket;
    case S_IFCHR: return NSFileTypeCharacterSpecial;
    case S_IFBLK: return NSFileTypeBlockSpecial;
    default: return NSFileTypeUnknown;
    }
}

// Account names are looked up once per id for the life of the process: a
// lookup goes through NSS (files, perhaps a daemon or the network), and a
// directory of files owned by one user would otherwise ask the same question
// for every entry.
template <typename Id, typename LookUp>
static std::string cachedName(Id id, LookUp lookUp)
{
    static std::mutex mutex;
    static std::unordered_map<Id, std::string> names;
    {
        // The lock is not held during the lookup, so a slow one does not block other ids. Two
        // threads may then ask for the same id; emplace keeps the first answer and both return it.
        // An id without a name is cached as an empty string.
        std::lock_guard lock(mutex);
        if (auto it = names.find(id); it != names.end())
            return it->second;
    }
    std::string name = lookUp(id);
    std::lock_guard lock(mutex);
    return names.emplace(id, std::move(name)).first->second;
}

static std::string userName(uid_t uid)
{
    return cachedName(uid, [](uid_t uid) -> std::string {
        struct passwd pw;
        struct passwd* result = nullptr;
        char buf[4096];
        // An unknown id can return 0 with a null result, so both are tested. The name points into
        // buf and is copied into the returned string before buf goes away.
        if (getpwuid_r(uid, &pw, buf, sizeof buf, &result) == 0 && result && result->pw_name)
            return result->pw_name;
        return {};
    });
}

static std::string groupName(gid_t gid)
{
    // A uid_t and a gid_t are the same type; the lambda keeps the caches apart.
    return cachedName(gid, [](gid_t gid) -> std::string {
        struct group gr;
        struct group* result = nullptr;
        char buf[4096];
        if (getgrgid_r(gid, &gr, buf, sizeof buf, &result) == 0 && result && result->gr_name)
            return result->gr_name;
        return {};
    });
}

// Joins seconds and nanoseconds, so 10 s and 500000000 ns give 10.5. A double near today's dates
// resolves about a quarter of a microsecond, so the last digits are rounded.
static Ref<Date> modificationDateOf(const struct stat& s)
{
    return Date::withTimeIntervalSince1970(double(s.st_mtim.tv_sec) + double(s.st_mtim.tv_nsec) / 1e9);
}

Ref<Date> FileManager::modificationDateAtPath_traverseLink(const PathArg& path, bool traverseLink)
{
    auto st = traverseLink ? sys::stat(path.str()) : sys::lstat(path.str());
    if (!st) {
        fail(st.error().text);
        return {};
    }
    return modificationDateOf(st.value());
}

// With traverseLink false a link is described itself, which is the only way NSFileTypeSymbolicLink
// can appear. Account names are added only when the lookup finds one.
Ref<Dictionary> FileManager::fileAttributesAtPath_traverseLink(const PathArg& path, bool traverseLink)
{
    auto st = traverseLink ? sys::stat(path.str()) : sys::lstat(path.str());
    if (!st) {
        fail(st.error().text);
        return {};
    }
    const struct stat& s = st.value();
    auto attrs = MutableDictionary::dictionary();
    attrs->setObject_forKey(S(fileTypeName(s.st_mode)), NSFileType);
    attrs->setObject_forKey(Number::withUnsignedLongLong(uint64_t(s.st_size)), NSFileSize);
    attrs->setObject_forKey(modificationDateOf(s), NSFileModificationDate);
    // Drops the type bits: 0100644 becomes 0644.
    attrs->setObject_forKey(Number::withUnsignedLongLong(s.st_mode & 07777), NSFilePosixPermissions);
    attrs->setObject_forKey(Number::withUnsignedLongLong(s.st_uid), NSFileOwnerAccountID);
    attrs->setObject_forKey(Number::withUnsignedLongLong(s.st_gid), NSFileGroupOwnerAccountID);
    if (auto name = userName(s.st_uid); !name.empty())
        attrs->setObject_forKey(S(name), NSFileOwnerAccountName);
    if (auto name = groupName(s.st_gid); !name.empty())
        attrs->setObject_forKey(S(name), NSFileGroupOwnerAccountName);
    attrs->setObject_forKey(Number::withUnsignedLongLong(s.st_nlink), NSFileReferenceCount);
    attrs->setObject_forKey(Number::withUnsignedLongLong(s.st_dev), NSFileSystemNumber);
    attrs->setObject_forKey(Number::withUnsignedLongLong(s.st_ino), NSFileSystemFileNumber);
    if (S_ISCHR(s.st_mode) || S_ISBLK(s.st_mode))
        attrs->setObject_forKey(Number::withUnsignedLongLong(s.st_rdev), NSFileDeviceIdentifier);
    return attrs;
}

// Leaves uid as it was when it returns false, which covers both an unknown name and a failed
// lookup.
static bool lookUpUser(const std::string& name, uid_t& uid)
{
    struct passwd pw;
    struct passwd* result = nullptr;
    char buf[4096];
    if (getpwnam_r(name.c_str(), &pw, buf, sizeof buf, &result) != 0 || !result)
        return false;
    uid = result->pw_uid;
    return true;
}

static bool lookUpGroup(const std::string& name, gid_t& gid)
{
    struct group gr;
    struct group* result = nullptr;
    char buf[4096];
    if (getgrnam_r(name.c_str(), &gr, buf, sizeof buf, &result) != 0 || !result)
        return false;
    gid = result->gr_gid;
    return true;
}

// Applies owner and group, then permissions, then date, and ignores other keys. Names are resolved
// before anything changes, so an unknown one leaves the file untouched. A later step that fails
// does not undo the earlier ones.
bool FileManager::changeFileAttributes_atPath(const Dictionary& attributes, const PathArg& path)
{
    const std::string& p = path.str();
    // An id of -1 tells chown to leave that one alone, so owner or group can be changed singly. A
    // name is looked up only when no numeric id is given.
    uid_t uid = uid_t(-1);
    gid_t gid = gid_t(-1);
    if (auto n = attributes.get<Number>(NSFileOwnerAccountID))
        uid = uid_t(n->unsignedLongLongValue());
    else if (auto s = attributes.get<String>(NSFileOwnerAccountName); s && !lookUpUser(s->utf8(), uid))
        return fail("no user named " + s->utf8());
    if (auto n = attributes.get<Number>(NSFileGroupOwnerAccountID))
        gid = gid_t(n->unsignedLongLongValue());
    else if (auto s = attributes.get<String>(NSFileGroupOwnerAccountName); s && !lookUpGroup(s->utf8(), gid))
        return fail("no group named " + s->utf8());
    if (uid != uid_t(-1) || gid != gid_t(-1)) {
        if (auto r = sys::chown(p, uid, gid); !r)
            return fail(r.error().text);
    }
    // After chown, which may clear set-id bits.
    if (auto n = attributes.get<Number>(NSFilePosixPermissions)) {
        if (auto r = sys::chmod(p, mode_t(n->unsignedLongLongValue() & 07777)); !r)
            return fail(r.error().text);
    }
    if (auto d = attributes.get<Date>(NSFileModificationDate)) {
        double t = d->timeIntervalSince1970();
        if (auto r = sys::setTimes(p, t, t, true); !r)
            return fail(r.error().text);
    }
    return true;
}

// Null contents make an empty file, and an existing file is replaced. When only the attributes
// fail, the result is false but the written file stays.
bool FileManager::createFileAtPath_contents_attributes(const PathArg& path, const Data* contents, const Dictionary* attributes)
{
    bool written = contents ? writeToFile_atomically(*contents, path, true) : writeToFile_atomically(std::string_view(), path, true);
    if (!written)
        return false;
    return !attributes || changeFileAttributes_atPath(*attributes, path);
}

bool FileManager::createDirectoryAtPath_attributes(const PathArg& path, const Dictionary* attributes)
{
    // The umask narrows this mode: with 022 the directory gets 0755.
    if (auto r = sys::mkdir(path.str(), 0777); !r)
        return fail(r.error().text);
    if (attributes && !changeFileAttributes_atPath(*attributes, path)) {
        // A directory without the asked-for owner or permissions must not stay.
        std::string reason = lastError();
        (void)sys::rmdir(path.str());
        return fail(reason);
    }
    return true;
}

// The destination is stored as link text without checking that it exists; an entry already at path
// makes the call fail.
bool FileManager::createSymbolicLinkAtPath_pathContent(const PathArg& path, const PathArg& destination)
{
    if (auto r = sys::symlink(destination.str(), path.str()); !r)
        return fail(r.error().text);
    return true;
}

Ref<String> FileManager::pathContentOfSymbolicLinkAtPath(const PathArg& path)
{
    auto target = sys::readlink(path.str());
    if (!target) {
        fail(target.error().text);
        return {};
    }
    return nameString(target.value());
}

Ref<Data> FileManager::contentsAtPath(const PathArg& path, size_t maxLength)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    auto fd = sys::open(path.str(), O_RDONLY | O_NONBLOCK);
    if (!fd) {
        fail(fd.error().text);
        return {};
    }
    // Closes the descriptor on each of the returns below.
    struct Closer {
        int fd;
        ~Closer() { sys::close(fd); }
    } closer { fd.value() };
    // Asks the open descriptor rather than the path, so the type and size checks apply to the very
    // file that is read, even if the path is replaced meanwhile.
    auto st = sys::fstat(fd.value());
    if (!st) {
        fail(st.error().text);
        return {};
    }
    if (!S_ISREG(st->st_mode)) {
        fail(path.str() + (S_ISDIR(st->st_mode) ? " is a directory" : " is not a regular file"));
        return {};
    }
    // Refuses early by the claimed size; the loop below enforces the same limit on what is really
    // read.
    if (uint64_t(st->st_size) > maxLength) {
        fail(path.str() + " is too large to read (" + std::to_string(st->st_size) + " bytes, at most " + std::to_string(maxLength) + ")");
        return {};
    }
    // Read to the end rather than trusting st_size: /proc files say 0, and a
    // growing file is read as far as maxLength.
    auto data = MutableData::withCapacity(size_t(st->st_size) + 1);
    size_t used = 0;
    // A 10-byte file gets an 11-byte buffer: one read fills 10, the next returns 0, and the data
    // is cut back to 10. A file that claims 0 starts with 4096 and goes on to 69632, if the limit
    // allows.
    for (;;) {
        if (used == data->length()) {
            // The first step is the size the file claims and one byte to see
            // its end, so an exact read neither grows nor touches memory it
            // does not fill; a file that says 0 (/proc) or grows goes on in
            // steps of at least 64 KiB.
            size_t grow = used == 0 ? (st->st_size > 0 ? size_t(st->st_size) + 1 : size_t(4096)) : std::max<size_t>(data->length(), 64 * 1024);
            if (used >= maxLength + 1) {
                fail(path.str() + " grew past the limit of " + std::to_string(maxLength) + " bytes while being read");
                return {};
            }
            // The buffer may hold one byte more than allowed. With a limit of 100 it stops at 101,
            // and a full buffer proves that the file is too long.
            data->setLength(std::min(used + grow, maxLength + 1));
        }
        auto n = sys::read(fd.value(), data->mutableBytes() + used, data->length() - used);
        if (!n) {
            fail(n.error().text + " (" + path.str() + ")");
            return {};
        }
        if (n.value() == 0)
            break;
        used += n.value();
    }
    if (used > maxLength) {
        fail(path.str() + " grew past the limit of " + std::to_string(maxLength) + " bytes while being read");
        return {};
    }
    data->setLength(used);
    return data;
}

bool FileManager::writeToFile_atomically(const Data& data, const PathArg& path, bool atomically)
{
    return writeToFile_atomically(data.stringView(), path, atomically);
}

// A name for a temporary file beside target: ".<name>.tmp-<random>".
static std::string temporarySibling(const std::string& target)
{
    // One generator per thread, so no lock is needed.
    static thread_local std::mt19937_64 rng(std::random_device {}());
    std::string dir = deletingLastPathComponent(target);
    char suffix[20];
    // The mask keeps 48 bits, which print as exactly 12 hex digits.
    std::snprintf(suffix, sizeof suffix, "%012llx", static_cast<unsigned long long>(rng() & 0xffffffffffffULL));
    // Kept within NAME_MAX: a file whose own name is near the limit is still
    // written atomically. The prefix is cut on a byte; the name is ours only.
    std::string base = lastPathComponent(target);
    // Leaves 237 bytes: a 250-byte name is cut to 237, and with the other 18 the result is exactly
    // 255.
    constexpr size_t room = 255 - 1 - 5 - 12; // ".", ".tmp-", the suffix
    if (base.size() > room)
        base.resize(room);
    std::string name = "." + base + ".tmp-" + suffix;
    // The file must share the target's folder because rename cannot cross file systems.
    return dir.empty() ? name : appendPathComponent(dir, name);
}

bool FileManager::writeToFile_atomically(std::string_view bytes, const PathArg& path, bool atomically)
{
    std::string target = path.str();
    if (target.empty())
        return fail("cannot write to an empty path");
    // Writes to the file a link points to; otherwise the rename below would replace the link
    // itself. A link that cannot be resolved keeps its own path as the target.
    if (auto l = sys::lstat(target); l && S_ISLNK(l->st_mode)) {
        if (auto resolved = sys::realpath(target))
            target = resolved.value();
    }
    if (!atomically) {
        // The old contents are gone once this open succeeds, so a write that fails afterwards
        // leaves a partial file.
        auto fd = sys::open(target, O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (!fd)
            return fail(fd.error().text);
        auto w = sys::writeAll(fd.value(), bytes.data(), bytes.size());
        sys::close(fd.value());
        return w ? true : fail(w.error().text + " (" + target + ")");
    }
    auto old = sys::stat(target);
    if (old && S_ISDIR(old->st_mode))
        return fail(target + " is a directory");
    std::string temp;
    int fd = -1;
    // O_EXCL guarantees a new file. Only a name already taken is worth another random name; other
    // errors end the attempt at once.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = temporarySibling(target);
        auto opened = sys::open(temp, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (opened)
            fd = opened.value();
        else if (opened.error().code != EEXIST)
            return fail(opened.error().text);
    }
    if (fd < 0)
        return fail("cannot create a temporary file beside " + target);
    // For failures while fd is still open. After the close below, a failed rename only unlinks,
    // since closing twice could hit a descriptor opened elsewhere.
    auto abandon = [&](const std::string& reason) {
        sys::close(fd);
        (void)sys::unlink(temp);
        return fail(reason);
    };
    if (auto w = sys::writeAll(fd, bytes.data(), bytes.size()); !w)
        return abandon(w.error().text + " (" + temp + ")");
    // Carries the replaced file's permissions over to the new one. It follows the write because
    // writing can clear set-id bits. A new file keeps 0666 less the umask.
    if (old) {
        if (auto r = sys::fchmod(fd, old->st_mode & 07777); !r)
            return abandon(r.error().text + " (" + temp + ")");
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (auto r = sys::fsync(fd); !r)
        return abandon(r.error().text + " (" + temp + ")");
    sys::close(fd);
    // Replaces the target in one step, so a reader opening it finds either the whole old file or
    // the whole new one.
    if (auto r = sys::rename(temp, target); !r) {
        (void)sys::unlink(temp);
        return fail(r.error().text);
    }
    // Make the rename itself durable; a folder that cannot be synced is no failure.
    std::string dir = deletingLastPathComponent(target);
    if (auto dfd = sys::open(dir.empty() ? "." : dir, O_RDONLY | O_DIRECTORY)) {
        (void)sys::fsync(dfd.value());
        sys::close(dfd.value());
    }
    return true;
}

Ref<String> FileManager::currentDirectoryPath() const
{
    auto dir = sys::getcwd();
    if (!dir) {
        fail(dir.error().text);
        return {};
    }
    return nameString(dir.value());
}

// The current directory belongs to the process, so this changes how relative paths resolve in
// other threads too.
bool FileManager::changeCurrentDirectoryPath(const PathArg& path)
{
    auto r = sys::chdir(path.str());
    return r ? true : fail(r.error().text);
}

} // namespace platform
