#pragma once
// UserDefaults: the per-user settings store, an XML property-list dictionary
// at $FERRULE_DEFAULTS, else <config home>/ferrule/defaults.plist.
//
// Every change is written at once: under an exclusive flock on "<file>.lock"
// the file is read again, the keys this object changed are merged into it,
// and the result replaces the file atomically (temporary file, fsync,
// rename). Two processes changing different keys at the same time therefore
// lose neither. Reads see another process's changes as soon as the file
// changes. A damaged file is reported on standard error once, read as
// empty, and copied to "<file>.corrupt" before anything is written over it.

#include "platform/core/Array.h"
#include "platform/core/Data.h"
#include "platform/core/Dictionary.h"
#include "platform/core/String.h"

#include <map>
#include <mutex>
#include <chrono>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform {

class UserDefaults : public Object {
public:
    static UserDefaults& standardUserDefaults();

    // How long a write waits for another process's hold on the store before
    // it fails (and keeps the change for the next synchronize): 10 s.
    static void setLockTimeout(std::chrono::milliseconds timeout);
    // Where standardUserDefaults keeps its file, from the environment now.
    static std::string defaultStorePath();

    // A store in the given file (tools and tests).
    explicit UserDefaults(std::string path);

    const std::string& storePath() const { return m_path; }

    Ref<Object> objectForKey(std::string_view key);
    // A string, or a number's decimal text; none otherwise.
    Ref<String> stringForKey(std::string_view key);
    // Numbers, and strings read the platform's way ("YES", "12"); false/0 otherwise.
    bool boolForKey(std::string_view key);
    int64_t integerForKey(std::string_view key);
    float floatForKey(std::string_view key);
    double doubleForKey(std::string_view key);
    Ref<Data> dataForKey(std::string_view key);
    Ref<Array> arrayForKey(std::string_view key);
    Ref<Dictionary> dictionaryForKey(std::string_view key);

    // Raises NSInvalidArgumentException for a value that is not a property
    // list; none removes the key. Each change is written at once; false
    // (reason in lastError()) when it could not be, and the change is kept
    // to be written by the next synchronize.
    bool setObject_forKey(Ref<Object> value, std::string_view key);
    bool setBool_forKey(bool value, std::string_view key);
    bool setInteger_forKey(int64_t value, std::string_view key);
    bool setDouble_forKey(double value, std::string_view key);
    bool removeObjectForKey(std::string_view key);

    // Fallbacks for keys the store does not hold; never written.
    void registerDefaults(const Dictionary& defaults);

    // The stored values over the registered ones.
    Ref<Dictionary> dictionaryRepresentation();

    // Writes pending changes and reads what other processes wrote.
    bool synchronize();
    std::string lastError() const;

private:
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        long long modified = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Snapshot {
        Ref<Dictionary> values;
        bool damaged = false;
        Ref<Data> damagedBytes; // the bytes of a damaged file (none: unreadable)
        Stamp stamp;
    };

    Snapshot readStore();
    void refreshIfChanged();
    bool writePending();
    bool preserveDamaged(const Data& bytes);
    Ref<Object> lookUp(std::string_view key);

    std::string m_path;
    mutable std::mutex m_lock;
    Ref<MutableDictionary> m_values;
    Ref<Dictionary> m_registered;
    // Keys changed here and not yet written; a none value is a removal.
    std::map<std::string, Ref<Object>, std::less<>> m_pending;
    Stamp m_stamp;
    bool m_loaded = false;
    bool m_reportedDamage = false;
    std::string m_lastError;
};

} // namespace platform
