/*
 * Builds the objects of a property list as mutable or immutable ones, by two flags: one for
 * strings and data, one for arrays and dictionaries. Dictionaries take a short way when their keys
 * are distinct, and decodeUTF8 likewise copies leading ASCII directly before handing the rest to
 * the general decoder.
 */
#include "platform/plist/PropertyListFactory.h"

#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace platform {

Ref<Object> PropertyListFactory::string(std::u16string units) const
{
    if (m_mutableLeaves)
        return make<MutableString>(std::move(units));
    return make<String>(std::move(units));
}

Ref<Object> PropertyListFactory::data(const uint8_t* bytes, size_t length) const
{
    if (m_mutableLeaves)
        return make<MutableData>(bytes, length);
    return make<Data>(bytes, length);
}

// Takes over a malloc buffer in both cases, so the caller must not use or free it afterwards. The
// mutable object gets its own copy, hence the free.
Ref<Object> PropertyListFactory::dataAdopting(uint8_t* bytes, size_t length) const
{
    if (!m_mutableLeaves)
        return Data::withMallocBuffer(bytes, length);
    auto d = make<MutableData>(bytes, length);
    std::free(bytes);
    return d;
}

Ref<Object> PropertyListFactory::array(std::vector<Ref<Object>> items) const
{
    if (m_mutableContainers)
        return make<MutableArray>(std::move(items));
    return make<Array>(std::move(items));
}

namespace {

// Keys from a reader are strings, often the very same object.
bool hasDuplicateKeys(const std::vector<Dictionary::Entry>& entries)
{
    size_t n = entries.size();
    if (n < 2)
        return false;
    // For few keys, comparing pairs (at most 120 for 16 keys) needs no allocation, and the pointer
    // test settles shared key objects at once.
    if (n <= 16) {
        for (size_t i = 1; i < n; ++i)
            for (size_t j = 0; j < i; ++j)
                if (entries[i].first == entries[j].first || entries[i].first->isEqual(entries[j].first.get()))
                    return true;
        return false;
    }
    // The views point into the key strings, which entries keeps alive throughout. The cast below
    // relies on every key being a String.
    std::unordered_set<std::u16string_view> seen;
    seen.reserve(n);
    for (auto& e : entries)
        if (!seen.insert(static_cast<const String&>(*e.first).view()).second)
            return true;
    return false;
}

} // namespace

Ref<Object> PropertyListFactory::dictionary(std::vector<Dictionary::Entry> entries) const
{
    // withUniqueEntries is reached only once the keys are known to differ.
    if (!hasDuplicateKeys(entries))
        return m_mutableContainers ? Ref<Object>(MutableDictionary::withUniqueEntries(std::move(entries))) : Ref<Object>(Dictionary::withUniqueEntries(std::move(entries)));
    // Later duplicates replace earlier ones, as the core does it.
    if (!m_mutableContainers)
        return Dictionary::withEntries(std::move(entries));
    auto d = make<MutableDictionary>();
    for (auto& [k, v] : entries)
        d->setObject_forKey(std::move(v), std::move(k));
    return d;
}

bool decodeUTF8(std::string_view in, std::u16string& out)
{
    size_t n = in.size();
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    size_t i = 0;
    // Most property-list text is ASCII: copy it eight bytes at a time.
    out.resize(n);
    // One unit per byte is enough room for ASCII; the string is cut back below if other text
    // follows.
    char16_t* o = out.data();
    while (i + 8 <= n) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        // Tests the top bit of all eight bytes at once, in any byte order. A block with a
        // non-ASCII byte is left to the next loop, which copies up to that byte.
        if (w & 0x8080808080808080ull)
            break;
        for (int k = 0; k < 8; ++k)
            o[i + k] = char16_t(p[i + k]);
        i += 8;
    }
    while (i < n && p[i] < 0x80) {
        o[i] = char16_t(p[i]);
        ++i;
    }
    if (i == n)
        return true;
    // Drops the unused units so that the decoded rest follows the ASCII part. Only whole ASCII
    // characters were consumed, so i is on a character boundary: "abcdefghé" stops at 8 and passes
    // on just the last letter.
    out.resize(i);
    return utf8ToUTF16(in.substr(i), out, false);
}

} // namespace platform
