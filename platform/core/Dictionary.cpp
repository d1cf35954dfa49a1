/*
 * Looks up, stores and removes key-value pairs held in one vector, m_entries, which fixes their
 * order and keeps the keys and values alive. Lookups go through find or findUTF8, which yield a
 * position in that vector or NotFound. m_index is a cache over the vector: it holds raw key
 * pointers and positions, so code that shifts or drops entries must discard it and code that
 * appends must extend it. Additions pass through set, except in withUniqueEntries, copy and
 * mutableCopy, which fill the vector of a fresh object directly.
 */
#include "platform/core/Dictionary.h"

#include "platform/core/Array.h"
#include "platform/core/Exception.h"
#include "platform/core/String.h"

namespace platform {

// Below this many entries a linear search beats hashing.
static constexpr size_t IndexThreshold = 12;

Dictionary::~Dictionary() = default;

Ref<Dictionary> Dictionary::empty() { return make<Dictionary>(); }

Ref<Dictionary> Dictionary::of(std::initializer_list<Entry> entries)
{
    return withEntries(std::vector<Entry>(entries));
}

Ref<Dictionary> Dictionary::withEntries(std::vector<Entry> entries)
{
    auto d = make<Dictionary>();
    d->m_entries.reserve(entries.size());
    // Passing (a, 1), (b, 2), (a, 3) gives a = 3, b = 2: the third call finds a at position 0 and
    // overwrites its value.
    for (auto& [k, v] : entries)
        d->set(std::move(k), std::move(v));
    return d;
}

Ref<Dictionary> Dictionary::withUniqueEntries(std::vector<Entry>&& entries)
{
    auto d = make<Dictionary>();
    // Skipping set skips its checks for duplicates and none. With a repeated key, count would
    // include both entries while lookups answer the first.
    d->m_entries = std::move(entries);
    return d;
}

Ref<MutableDictionary> MutableDictionary::withUniqueEntries(std::vector<Entry>&& entries)
{
    auto d = make<MutableDictionary>();
    d->m_entries = std::move(entries);
    return d;
}

// emplace keeps the first position when two keys are equal, which matches the linear search. Const
// lookups call this, hence the mutable m_index.
void Dictionary::buildIndex() const
{
    m_index = std::make_unique<std::unordered_map<const Object*, size_t, KeyHash, KeyEq>>();
    m_index->reserve(m_entries.size() * 2);
    for (size_t i = 0; i < m_entries.size(); ++i)
        m_index->emplace(m_entries[i].first.get(), i);
}

size_t Dictionary::find(const Object& key) const
{
    if (m_entries.size() < IndexThreshold) {
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].first->isEqual(&key))
                return i;
        return NotFound;
    }
    // Reached with 12 or more entries; 11 are still scanned. set searches as well, so adding the
    // 13th entry builds the index if no lookup has done so.
    if (!m_index)
        buildIndex();
    auto it = m_index->find(&key);
    return it == m_index->end() ? NotFound : it->second;
}

size_t Dictionary::findUTF8(std::string_view key) const
{
    std::u16string units;
    utf8ToUTF16(key, units, true);
    if (m_entries.size() < IndexThreshold) {
        // Comparing units directly spares making a String for small dictionaries; keys that are
        // not Strings are passed over.
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (auto* s = dynamic_cast<const String*>(m_entries[i].first.get()); s && s->units() == units)
                return i;
        return NotFound;
    }
    String probe(std::move(units));
    return find(probe);
}

void Dictionary::set(Ref<Object> key, Ref<Object> value)
{
    // The key is checked first because the message for a missing value asks the key for its
    // description.
    if (!key)
        Exception::raise(NSInvalidArgumentException, "setObject:forKey: key cannot be nil");
    if (!value)
        Exception::raise(NSInvalidArgumentException, "setObject:forKey: object cannot be nil (key: " + key->descriptionUTF8() + ")");
    size_t at = find(*key);
    if (at != NotFound) {
        // The key object already stored stays; the equal one passed in is dropped.
        m_entries[at].second = std::move(value);
        return;
    }
    m_entries.emplace_back(std::move(key), std::move(value));
    // The index holds the address of the key object, not of its vector slot, so growth of
    // m_entries leaves it valid. Without an index nothing is lost, as buildIndex reads all entries
    // later.
    if (m_index)
        m_index->emplace(m_entries.back().first.get(), m_entries.size() - 1);
}

void Dictionary::removeAt(size_t index)
{
    m_entries.erase(m_entries.begin() + long(index));
    // Entries behind the erased one have moved down by one, so the stored positions no longer
    // hold. A later lookup rebuilds the index if the size still calls for it.
    m_index.reset();
}

Ref<Object> Dictionary::objectForKey(const Object& key) const
{
    size_t at = find(key);
    return at == NotFound ? Ref<Object>() : m_entries[at].second;
}

Ref<Object> Dictionary::objectForKey(std::string_view utf8Key) const
{
    size_t at = findUTF8(utf8Key);
    return at == NotFound ? Ref<Object>() : m_entries[at].second;
}

Ref<Array> Dictionary::allKeys() const
{
    std::vector<Ref<Object>> keys;
    keys.reserve(m_entries.size());
    for (auto& e : m_entries)
        keys.push_back(e.first);
    return make<Array>(std::move(keys));
}

Ref<Array> Dictionary::allValues() const
{
    std::vector<Ref<Object>> values;
    values.reserve(m_entries.size());
    for (auto& e : m_entries)
        values.push_back(e.second);
    return make<Array>(std::move(values));
}

Ref<Dictionary> Dictionary::copy() const
{
    auto d = make<Dictionary>();
    // Keys and values are shared with the original; the index is left to be built on demand.
    d->m_entries = m_entries;
    return d;
}

Ref<MutableDictionary> Dictionary::mutableCopy() const
{
    auto d = make<MutableDictionary>();
    d->m_entries = m_entries;
    return d;
}

bool Dictionary::isEqualToDictionary(const Dictionary& other) const
{
    if (m_entries.size() != other.m_entries.size())
        return false;
    // With equal counts and unique keys, checking one direction is enough, and looking up by key
    // makes entry order irrelevant.
    for (auto& [k, v] : m_entries)
        if (!platform::isEqual(v.get(), other.objectForKey(*k).get()))
            return false;
    return true;
}

bool Dictionary::isEqual(const Object* other) const
{
    auto* d = dynamic_cast<const Dictionary*>(other);
    return d && isEqualToDictionary(*d);
}

// Equal dictionaries have equal counts, so they hash alike whatever their entry order. Different
// dictionaries of the same size collide.
size_t Dictionary::hash() const { return m_entries.size(); }

Ref<String> Dictionary::description() const
{
    std::u16string out;
    appendDescription(out, 0);
    return String::fromUTF16(std::move(out));
}

void Dictionary::appendDescription(std::u16string& out, int indent) const
{
    out += u"{\n";
    for (auto& [k, v] : m_entries) {
        // A dictionary nested in the top one gets indent 1, so its entries start at 8 spaces and
        // its closing brace at 4.
        out.append(size_t(indent + 1) * 4, u' ');
        k->appendDescription(out, indent + 1);
        out += u" = ";
        v->appendDescription(out, indent + 1);
        out += u";\n";
    }
    out.append(size_t(indent) * 4, u' ');
    out.push_back(u'}');
}

Ref<Object> Dictionary::valueForKey(const String& key) const
{
    return objectForKey(key);
}

// MutableDictionary

void MutableDictionary::setObject_forKey(Ref<Object> value, Ref<Object> key)
{
    set(std::move(key), std::move(value));
}

void MutableDictionary::setObject_forKey(Ref<Object> value, std::string_view utf8Key)
{
    set(String::with(utf8Key), std::move(value));
}

void MutableDictionary::removeObjectForKey(const Object& key)
{
    size_t at = find(key);
    if (at != NotFound)
        removeAt(at);
}

void MutableDictionary::removeObjectForKey(std::string_view utf8Key)
{
    size_t at = findUTF8(utf8Key);
    if (at != NotFound)
        removeAt(at);
}

void MutableDictionary::removeAllObjects()
{
    m_entries.clear();
    m_index.reset();
}

void MutableDictionary::addEntriesFromDictionary(const Dictionary& other)
{
    for (auto& [k, v] : other.entries())
        set(k, v);
}

} // namespace platform
