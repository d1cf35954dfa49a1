#include "platform/pasteboard/Pasteboard.h"

#include "platform/core/Exception.h"
#include "platform/pasteboard/FileLock.h"
#include "platform/pasteboard/PasteboardTypes.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {

using namespace pasteboard;

// Values from this size on are mapped rather than read into a buffer.
static constexpr size_t MapThreshold = 64 << 10;

// The generation of this process's last declaration per pasteboard, keyed
// by the store's identity and the folder name (so a test or a program that
// moves to another runtime directory starts afresh).
class Declarations {
public:
    static std::optional<uint64_t> get(const std::string& name)
    {
        std::lock_guard guard(s_mutex);
        auto it = s_generations.find(name);
        return it == s_generations.end() ? std::nullopt : std::optional(it->second);
    }
    static void set(const std::string& name, uint64_t generation)
    {
        std::lock_guard guard(s_mutex);
        s_generations[name] = generation;
    }
    static void forget(const std::string& name)
    {
        std::lock_guard guard(s_mutex);
        s_generations.erase(name);
    }

private:
    static inline std::mutex s_mutex;
    static inline std::unordered_map<std::string, uint64_t> s_generations;
};

Pasteboard::Pasteboard(Ref<String> name, Fd store)
    : m_name(std::move(name))
    , m_store(std::move(store))
{
    struct stat st;
    if (int r = fs::statFd(m_store.get(), st); r != 0)
        fs::fail("cannot inspect the pasteboard store", r);
    m_storeIdentity = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + "/";
    attach();
}

Ref<Pasteboard> Pasteboard::pasteboardWithName(const String& name)
{
    return make<Pasteboard>(name.copy(), PasteboardStore::open());
}

Ref<Pasteboard> Pasteboard::generalPasteboard()
{
    return pasteboardWithName(*S(NSGeneralPboard));
}

Ref<Pasteboard> Pasteboard::pasteboardWithUniqueName()
{
    return pasteboardWithName(*S("unique." + std::to_string(::getpid()) + "." + fs::randomHex(12)));
}

Ref<Array> Pasteboard::allNames()
{
    auto names = PasteboardStore::names(PasteboardStore::open().get());
    std::sort(names.begin(), names.end());
    auto out = MutableArray::withCapacity(names.size());
    for (auto& n : names)
        out->addObject(String::fromUTF16(std::move(n)));
    return out;
}

std::string Pasteboard::declarationKey() const
{
    return m_storeIdentity + m_folder.name;
}

void Pasteboard::attach()
{
    m_folder = PasteboardStore::openFolder(m_store.get(), m_name->units());
}

// Runs body(state) under the pasteboard's lock. When the folder was removed
// (or removed and made again) since this object found it, the object moves
// to the folder that now holds the name.
template<typename Body>
auto Pasteboard::withLock(bool exclusive, Body&& body)
{
    for (int attempt = 0;; ++attempt) {
        FileLock lock(m_folder.lock.get(), exclusive ? FileLock::Mode::Exclusive : FileLock::Mode::Shared);
        if (PasteboardStore::isCurrent(m_store.get(), m_folder)) {
            // A state file that cannot be read (damaged by hand, say) reads
            // as an empty list; the next declaration replaces it.
            PasteboardState state = PasteboardStore::readState(m_folder.dir.get()).value_or(PasteboardState {});
            state.name = m_name->units();
            return body(state);
        }
        lock.unlock();
        if (attempt == 16)
            fs::fail("the pasteboard keeps being replaced", ESTALE);
        attach();
    }
}

Ref<Array> Pasteboard::types()
{
    return withLock(false, [](const PasteboardState& state) {
        auto out = MutableArray::withCapacity(state.types.size());
        for (auto& t : state.types)
            out->addObject(String::fromUTF16(t));
        return Ref<Array>(out);
    });
}

int Pasteboard::changeCount()
{
    return withLock(false, [](const PasteboardState& state) { return int(state.generation & 0x7fffffff); });
}

int Pasteboard::declareTypes_owner(const Array& types, Ref<Object> owner)
{
    std::vector<std::u16string> list;
    for (auto& item : types) {
        auto type = as<String>(item);
        if (!type)
            Exception::raise(NSInvalidArgumentException, "declareTypes: every pasteboard type must be a string");
        if (std::find(list.begin(), list.end(), type->units()) == list.end())
            list.push_back(type->units());
    }
    return withLock(true, [&](const PasteboardState& state) {
        PasteboardState next;
        next.generation = state.generation + 1;
        next.name = state.name;
        next.types = std::move(list);
        PasteboardStore::writeState(m_folder.dir.get(), next);
        // The old values are unreachable from here on: their names carry the
        // old generation. Deleting them is housekeeping.
        PasteboardStore::removeStaleFiles(m_folder.dir.get(), next.generation);
        Declarations::set(declarationKey(), next.generation);
        m_owner = std::move(owner);
        return int(next.generation & 0x7fffffff);
    });
}

// A value being written: an unnamed file in the pasteboard's folder
// (O_TMPFILE), so a writer killed before publishing leaves nothing behind;
// where the file system has no unnamed files, a "t.<pid>.<random>" file that
// the next declaration sweeps once its writer is gone.
class Pasteboard::TemporaryValue {
public:
    explicit TemporaryValue(int dirFd)
        : m_dir(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0))
    {
        if (!m_dir.valid())
            fs::fail("cannot write the pasteboard value", errno);
        int fd = fs::openAt(dirFd, ".", O_TMPFILE | O_RDWR, 0600);
        if (fd < 0 && (fd == -EOPNOTSUPP || fd == -EISDIR || fd == -EINVAL)) {
            m_name = "t." + std::to_string(::getpid()) + "." + fs::randomHex(8);
            fd = fs::openAt(dirFd, m_name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        }
        if (fd < 0)
            fs::fail("cannot write the pasteboard value", fd);
        m_fd = Fd(fd);
    }
    ~TemporaryValue()
    {
        if (!m_name.empty())
            fs::unlinkAt(m_dir.get(), m_name);
    }
    int fd() const { return m_fd.get(); }

    // Gives the value its final name in dirFd, replacing the old value in
    // one step. Called with the pasteboard's lock held.
    void publish(int dirFd, const std::string& valueName)
    {
        int r;
        if (m_name.empty()) {
            // Linked under a scratch name first: link cannot replace a file.
            std::string scratch = "l." + std::to_string(::getpid()) + "." + fs::randomHex(8);
            r = fs::linkTemporaryFile(m_fd.get(), dirFd, scratch);
            if (r == 0 && (r = fs::renameAt(dirFd, scratch, valueName, false)) != 0)
                fs::unlinkAt(dirFd, scratch);
        } else {
            r = fs::renameBetween(m_dir.get(), m_name, dirFd, valueName);
            if (r == 0)
                m_name.clear();
        }
        if (r != 0)
            fs::fail("cannot store the pasteboard value", r);
    }

private:
    Fd m_dir;
    Fd m_fd;
    std::string m_name;
};

bool Pasteboard::storeValue(const String& type, const std::function<int(int)>& fill)
{
    // The bytes go to disk before the lock is taken, so readers and other
    // writers wait only for the rename, however large the value.
    TemporaryValue value(m_folder.dir.get());
    if (int r = fill(value.fd()); r != 0)
        fs::fail("cannot write the pasteboard value", r);
    return withLock(true, [&](const PasteboardState& state) {
        if (auto declared = Declarations::get(declarationKey()); declared && *declared != state.generation)
            return false;
        long index = state.indexOfType(type.units());
        if (index < 0)
            return false;
        value.publish(m_folder.dir.get(), state.valueFileName(size_t(index)));
        return true;
    });
}

bool Pasteboard::setData_forType(const Data& data, const String& type)
{
    return storeValue(type, [&](int fd) { return fs::writeAll(fd, data.bytes(), data.length()); });
}

bool Pasteboard::setString_forType(const String& string, const String& type)
{
    std::string utf8 = string.utf8();
    return storeValue(type, [&](int fd) { return fs::writeAll(fd, utf8.data(), utf8.size()); });
}

bool Pasteboard::writeFromFileDescriptor_forType(int fd, const String& type)
{
    return storeValue(type, [&](int out) { return fs::copyToEnd(fd, out); });
}

Fd Pasteboard::openValue(const String& type)
{
    return withLock(false, [&](const PasteboardState& state) {
        long index = state.indexOfType(type.units());
        if (index < 0)
            return Fd();
        // Opened under the lock; read after it. The file is never changed in
        // place, only replaced, so this descriptor keeps one whole value.
        int fd = fs::openRegularFile(m_folder.dir.get(), state.valueFileName(size_t(index)));
        if (fd == fs::NotARegularFile)
            return Fd(); // damaged by hand: no value, until a write replaces it
        if (fd < 0 && fd != -ENOENT)
            fs::fail("cannot read the pasteboard value", fd);
        return Fd(fd);
    });
}

static void unmapValue(void*, uint8_t* bytes, size_t length)
{
    ::munmap(bytes, length);
}

Ref<Data> Pasteboard::dataForType(const String& type)
{
    Fd fd = openValue(type);
    if (!fd.valid())
        return {};
    struct stat st;
    if (int r = fs::statFd(fd.get(), st); r != 0)
        fs::fail("cannot read the pasteboard value", r);
    size_t length = size_t(st.st_size);
    if (length == 0)
        return Data::empty();
    if (length >= MapThreshold) {
        void* p = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd.get(), 0);
        if (p == MAP_FAILED)
            fs::fail("cannot map the pasteboard value", errno);
        return Data::withBytesNoCopy(static_cast<uint8_t*>(p), length, unmapValue, nullptr);
    }
    auto data = MutableData::withUninitializedLength(length);
    size_t done = 0;
    while (done < length) {
        long n = fs::readSome(fd.get(), data->mutableBytes() + done, length - done);
        if (n < 0)
            fs::fail("cannot read the pasteboard value", int(n));
        if (n == 0)
            break;
        done += size_t(n);
    }
    data->setLength(done);
    return data;
}

Ref<String> Pasteboard::stringForType(const String& type)
{
    auto data = dataForType(type);
    return data ? String::fromUTF8(data->stringView()) : Ref<String>();
}

bool Pasteboard::readForType_toFileDescriptor(const String& type, int fd)
{
    Fd value = openValue(type);
    if (!value.valid())
        return false;
    if (int r = fs::copyToEnd(value.get(), fd); r != 0)
        fs::fail("cannot copy the pasteboard value", r);
    return true;
}

void Pasteboard::releaseGlobally()
{
    withLock(true, [&](const PasteboardState&) {
        PasteboardStore::removeFolder(m_store.get(), m_folder.name);
        return 0;
    });
    Declarations::forget(declarationKey());
    m_owner = {};
}

} // namespace platform
