/*
 * Keeps settings in memory in m_values, in step with a property-list file that other processes may
 * change too. Reading a key refreshes that copy when the file's stamp differs, then falls back to
 * the registered values. A change goes into m_pending and m_values, and writePending merges it
 * into a fresh read of the file under a file lock. m_pending is emptied only after the file is
 * written, so a failed change stays readable and is tried again by the next write. m_lock guards
 * this state; readStore, refreshIfChanged, writePending and preserveDamaged expect it held and
 * must not take it, as the mutex is not recursive.
 */
#include "platform/io/UserDefaults.h"

#include "platform/core/Exception.h"
#include "platform/core/Number.h"
#include "platform/io/ConsoleLog.h"
#include "platform/io/FileManager.h"
#include "platform/io/System.h"
#include "platform/io/UserDirectories.h"
#include "platform/plist/PropertyList.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace platform {

// A defaults file larger than this is treated as damaged rather than read.
static constexpr size_t MaximumStoreLength = 64 << 20;

std::string UserDefaults::defaultStorePath()
{
    // An empty variable counts as unset. A given path goes through absolutePath before it is used.
    if (const char* path = std::getenv("FERRULE_DEFAULTS"); path && *path)
        return absolutePath(path);
    return UserDirectories::configHome() + "/ferrule/defaults.plist";
}

UserDefaults& UserDefaults::standardUserDefaults()
{
    // The path is chosen on the first call, so changing the environment later does not move the
    // shared store. The object is never deleted, which keeps it usable by code that runs during
    // static destruction.
    static UserDefaults* shared = new UserDefaults(defaultStorePath()); // used until the very end
    return *shared;
}

// Reads nothing: m_loaded starts false, so the first access loads the file.
UserDefaults::UserDefaults(std::string path)
    : m_path(std::move(path))
    , m_values(MutableDictionary::dictionary())
{
}

// Returns a copy, since another thread may replace the text once the lock is released. A success
// does not clear it, so it describes the latest failure and is meaningful after a method returned
// false.
std::string UserDefaults::lastError() const
{
    std::lock_guard guard(m_lock);
    return m_lastError;
}

UserDefaults::Snapshot UserDefaults::readStore()
{
    Snapshot snap;
    snap.values = Dictionary::empty();
    auto st = sys::stat(m_path);
    if (!st)
        return snap; // no file yet: no values
    // Taken before the contents are read. If the file is replaced in between, the snapshot carries
    // the older stamp, and the next refresh sees a difference and reads again; the other order
    // could keep old values under a new stamp.
    snap.stamp = { st->st_dev, st->st_ino, st->st_size, (long long)st->st_mtim.tv_sec * 1000000000LL + st->st_mtim.tv_nsec };
    auto& files = *FileManager::defaultManager();
    std::string problem;
    Ref<Data> bytes = files.contentsAtPath(m_path, MaximumStoreLength);
    if (!bytes) {
        problem = files.lastError();
    } else if (bytes->length() == 0) {
        return snap; // an empty file holds nothing, and nothing is lost by writing over it
    } else {
        PropertyListError error;
        auto plist = PropertyListSerialization::propertyListFromData(*bytes, PropertyListMutability::Immutable, nullptr, &error);
        if (auto dict = cast<Dictionary>(plist)) {
            snap.values = dict;
            return snap;
        }
        problem = plist ? "it holds a property list that is not a dictionary" : error.message;
    }
    // From here values is still the empty dictionary. damagedBytes is set when the file was read
    // but not understood, and none when it could not be read; writePending goes on in the first
    // case and refuses in the second.
    snap.damaged = true;
    snap.damagedBytes = bytes;
    if (!m_reportedDamage) {
        m_reportedDamage = true;
        if (bytes)
            consoleLog("UserDefaults: %@ is damaged (%@); its values are read as empty, and it is kept as %@.corrupt before defaults are "
                       "written again.",
                m_path, problem, m_path);
        else // nothing to keep a copy of: the file stays as it is
            consoleLog("UserDefaults: %@ cannot be read (%@); its values are read as empty, and it is not written over.", m_path, problem);
    }
    return snap;
}

void UserDefaults::refreshIfChanged()
{
    if (m_loaded) {
        auto st = sys::stat(m_path);
        // When stat fails this keeps its default size of -1, which no real file has. It therefore
        // equals the stamp of an earlier load without a file, and differs as soon as one appears.
        Stamp now;
        if (st)
            now = { st->st_dev, st->st_ino, st->st_size, (long long)st->st_mtim.tv_sec * 1000000000LL + st->st_mtim.tv_nsec };
        if (now == m_stamp)
            return;
    }
    Snapshot snap = readStore();
    m_values = snap.values->mutableCopy();
    // Changes not yet written stay visible here.
    for (const auto& [key, value] : m_pending) {
        if (value)
            m_values->setObject_forKey(value, key);
        else
            m_values->removeObjectForKey(key);
    }
    m_stamp = snap.stamp;
    m_loaded = true;
}

// Every missing folder of path's parent, made private to the user.
static sys::Status makeParents(const std::string& file)
{
    std::string dir = deletingLastPathComponent(file);
    if (dir.empty() || sys::stat(dir))
        return sys::success();
    // Goes up to the first folder that exists, then creates on the way back. With only /h present,
    // a file /h/a/b/f makes /h/a first and /h/a/b next.
    if (auto r = makeParents(dir); !r)
        return r;
    auto made = sys::mkdir(dir, 0700);
    // EEXIST is no failure: another process may have created the folder since the stat above.
    if (!made && made.error().code != EEXIST)
        return made;
    return sys::success();
}

bool UserDefaults::preserveDamaged(const Data& bytes)
{
    auto& files = *FileManager::defaultManager();
    std::string copy = m_path + ".corrupt";
    // Tries ".corrupt", then ".corrupt.1", ".corrupt.2" and so on until a name is free, so an
    // earlier copy with other contents is not replaced. Finding the same bytes ends the search,
    // which keeps repeated failed writes from piling up copies.
    for (int n = 1; files.fileExistsAtPath(copy); ++n) {
        auto existing = files.contentsAtPath(copy, MaximumStoreLength);
        if (existing && existing->isEqualToData(bytes))
            return true; // kept already
        copy = m_path + ".corrupt." + std::to_string(n);
    }
    if (!files.writeToFile_atomically(bytes, copy)) {
        m_lastError = "cannot keep the damaged " + m_path + " as " + copy + ": " + files.lastError();
        return false;
    }
    consoleLog("UserDefaults: the damaged %@ was kept as %@.", m_path, copy);
    return true;
}

// One limit shared by all stores in the process; the function-local static exists from its first
// use.
static std::chrono::milliseconds& lockTimeout()
{
    static std::chrono::milliseconds timeout { 10000 };
    return timeout;
}

void UserDefaults::setLockTimeout(std::chrono::milliseconds timeout)
{
    lockTimeout() = timeout;
}

bool UserDefaults::writePending()
{
    if (m_pending.empty())
        return true;
    if (auto r = makeParents(m_path); !r) {
        m_lastError = r.error().text;
        return false;
    }
    // The lock is on a file of its own because the store is replaced by rename: a lock on the old
    // store file would not hold back a process that opens the new one.
    auto lock = sys::open(m_path + ".lock", O_RDWR | O_CREAT, 0600);
    if (!lock) {
        m_lastError = lock.error().text;
        return false;
    }
    // Declared as soon as the descriptor exists, so each return below closes it.
    struct Unlock {
        int fd;
        ~Unlock() { sys::close(fd); } // closing releases the flock
    } unlock { lock.value() };
    if (auto r = sys::flockWithin(lock.value(), LOCK_EX, lockTimeout()); !r) {
        m_lastError = r.error().code == EWOULDBLOCK ? m_path + " stayed locked by another process; the change is kept for the next write"
                                                   : r.error().text + " (" + m_path + ".lock)";
        return false;
    }
    // Under the lock: what is on disk now, with our changes over it.
    Snapshot snap = readStore();
    if (snap.damaged) {
        if (!snap.damagedBytes) {
            m_lastError = m_path + " cannot be read, so it is not written over";
            return false;
        }
        if (!preserveDamaged(*snap.damagedBytes))
            return false;
    }
    auto merged = snap.values->mutableCopy();
    // Only keys changed here are laid over the fresh read. If the disk holds a=1 and b=5 while a=2
    // is pending, the result is a=2 and b=5.
    for (const auto& [key, value] : m_pending) {
        if (value)
            merged->setObject_forKey(value, key);
        else
            merged->removeObjectForKey(key);
    }
    PropertyListError error;
    auto data = PropertyListSerialization::dataFromPropertyList(*merged, PropertyListFormat::XML, &error);
    if (!data) {
        m_lastError = "cannot write defaults: " + error.message;
        return false;
    }
    auto& files = *FileManager::defaultManager();
    if (!files.writeToFile_atomically(*data, m_path)) {
        m_lastError = files.lastError();
        return false;
    }
    // Reached only after the write succeeded; the earlier returns leave the changes pending.
    m_pending.clear();
    m_values = merged;
    m_loaded = false; // take the stamp of what we wrote
    // Runs while the file lock is still held, since unlock is destroyed on return, so other
    // writers that use the lock cannot change the file before its stamp is taken.
    refreshIfChanged();
    return true;
}

bool UserDefaults::synchronize()
{
    std::lock_guard guard(m_lock);
    bool written = writePending();
    // A failed write forces a full read even if the stamp is unchanged; refreshIfChanged then lays
    // the pending changes over what it finds.
    m_loaded = m_loaded && written;
    refreshIfChanged();
    return written;
}

bool UserDefaults::setObject_forKey(Ref<Object> value, std::string_view key)
{
    // Checked before the lock is taken and before anything changes, so a rejected value leaves the
    // store as it was.
    if (value && !PropertyListSerialization::propertyListIsValidForFormat(*value, PropertyListFormat::XML))
        Exception::raise(NSInvalidArgumentException,
            "Attempt to insert non-property list object " + value->descriptionUTF8() + " for key " + std::string(key));
    std::lock_guard guard(m_lock);
    refreshIfChanged();
    // A none value is recorded rather than the entry being erased, because writePending needs it
    // to remove the key from the file. A second change to the same key replaces the first.
    m_pending[std::string(key)] = value;
    if (value)
        m_values->setObject_forKey(value, key);
    else
        m_values->removeObjectForKey(key);
    return writePending();
}

bool UserDefaults::setBool_forKey(bool value, std::string_view key) { return setObject_forKey(Number::withBool(value), key); }
bool UserDefaults::setInteger_forKey(int64_t value, std::string_view key) { return setObject_forKey(Number::withLongLong(value), key); }
bool UserDefaults::setDouble_forKey(double value, std::string_view key) { return setObject_forKey(Number::withDouble(value), key); }
bool UserDefaults::removeObjectForKey(std::string_view key) { return setObject_forKey({}, key); }

void UserDefaults::registerDefaults(const Dictionary& defaults)
{
    std::lock_guard guard(m_lock);
    // Builds a new dictionary on top of the earlier registrations, so calls add up and the later
    // one wins for a key given twice.
    auto merged = m_registered ? m_registered->mutableCopy() : MutableDictionary::dictionary();
    merged->addEntriesFromDictionary(defaults);
    m_registered = merged;
}

Ref<Object> UserDefaults::lookUp(std::string_view key)
{
    std::lock_guard guard(m_lock);
    refreshIfChanged();
    // A stored value hides the registered one whatever its type: the typed getters do not go back
    // to the registered value when a conversion fails.
    if (auto value = m_values->objectForKey(key))
        return value;
    return m_registered ? m_registered->objectForKey(key) : Ref<Object>();
}

Ref<Dictionary> UserDefaults::dictionaryRepresentation()
{
    std::lock_guard guard(m_lock);
    refreshIfChanged();
    auto all = m_registered ? m_registered->mutableCopy() : MutableDictionary::dictionary();
    all->addEntriesFromDictionary(*m_values);
    return all;
}

Ref<Object> UserDefaults::objectForKey(std::string_view key) { return lookUp(key); }

Ref<String> UserDefaults::stringForKey(std::string_view key)
{
    auto value = lookUp(key);
    if (auto s = cast<String>(value))
        return s;
    if (auto n = cast<Number>(value))
        return n->stringValue();
    return {};
}

bool UserDefaults::boolForKey(std::string_view key)
{
    auto value = lookUp(key);
    if (auto n = cast<Number>(value))
        return n->boolValue();
    if (auto s = cast<String>(value))
        return s->boolValue();
    // A value of another type gives the same answer as a missing key; objectForKey tells them
    // apart.
    return false;
}

int64_t UserDefaults::integerForKey(std::string_view key)
{
    auto value = lookUp(key);
    if (auto n = cast<Number>(value))
        return n->longLongValue();
    if (auto s = cast<String>(value))
        return s->longLongValue();
    return 0;
}

double UserDefaults::doubleForKey(std::string_view key)
{
    auto value = lookUp(key);
    if (auto n = cast<Number>(value))
        return n->doubleValue();
    if (auto s = cast<String>(value))
        return s->doubleValue();
    return 0;
}

float UserDefaults::floatForKey(std::string_view key) { return float(doubleForKey(key)); }
Ref<Data> UserDefaults::dataForKey(std::string_view key) { return cast<Data>(lookUp(key)); }
Ref<Array> UserDefaults::arrayForKey(std::string_view key) { return cast<Array>(lookUp(key)); }
Ref<Dictionary> UserDefaults::dictionaryForKey(std::string_view key) { return cast<Dictionary>(lookUp(key)); }

} // namespace platform
