#pragma once
// Dictionary and MutableDictionary: maps from keys (as a rule strings) to
// objects, kept in insertion order. Small dictionaries are searched linearly;
// larger ones build a hash index on demand.

#include "platform/core/Object.h"

#include <initializer_list>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

class Array;
class String;

class Dictionary : public Object {
public:
    using Entry = std::pair<Ref<Object>, Ref<Object>>;

    Dictionary() = default;
    ~Dictionary() override;
    static Ref<Dictionary> empty();
    // Later duplicates of a key replace earlier ones, in the first one's place.
    static Ref<Dictionary> of(std::initializer_list<Entry> entries);
    static Ref<Dictionary> withEntries(std::vector<Entry> entries);
    // Takes the vector over as it is: for readers that know every key is
    // present once and no key or value is none.
    static Ref<Dictionary> withUniqueEntries(std::vector<Entry>&& entries);

    size_t count() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.empty(); }
    Ref<Object> objectForKey(const Object& key) const;
    Ref<Object> objectForKey(std::string_view utf8Key) const;
    Ref<Object> operator[](std::string_view utf8Key) const { return objectForKey(utf8Key); }
    template<typename T>
    Ref<T> get(std::string_view utf8Key) const { return cast<T>(objectForKey(utf8Key)); }

    Ref<Array> allKeys() const;
    Ref<Array> allValues() const;
    const std::vector<Entry>& entries() const { return m_entries; }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

    Ref<Dictionary> copy() const;
    Ref<class MutableDictionary> mutableCopy() const;

    bool isEqualToDictionary(const Dictionary& other) const;
    bool isEqual(const Object* other) const override;
    size_t hash() const override;
    // The old text property-list form: "{\n    key = value;\n}".
    Ref<String> description() const override;
    void appendDescription(std::u16string& out, int indent) const override;
    // A dictionary answers its entry for the key.
    Ref<Object> valueForKey(const String& key) const override;
    using Object::valueForKey;

protected:
    size_t find(const Object& key) const;
    size_t findUTF8(std::string_view key) const;
    void set(Ref<Object> key, Ref<Object> value);
    void removeAt(size_t index);
    void buildIndex() const;

    struct KeyHash {
        size_t operator()(const Object* k) const { return k->hash(); }
    };
    struct KeyEq {
        bool operator()(const Object* a, const Object* b) const { return a->isEqual(b); }
    };
    std::vector<Entry> m_entries;
    mutable std::unique_ptr<std::unordered_map<const Object*, size_t, KeyHash, KeyEq>> m_index;
};

class MutableDictionary : public Dictionary {
public:
    static Ref<MutableDictionary> dictionary() { return make<MutableDictionary>(); }
    static Ref<MutableDictionary> withUniqueEntries(std::vector<Entry>&& entries);

    // none as value raises NSInvalidArgumentException, as does none as key.
    void setObject_forKey(Ref<Object> value, Ref<Object> key);
    void setObject_forKey(Ref<Object> value, std::string_view utf8Key);
    void removeObjectForKey(const Object& key);
    void removeObjectForKey(std::string_view utf8Key);
    void removeAllObjects();
    void addEntriesFromDictionary(const Dictionary& other);
    void reserve(size_t n) { m_entries.reserve(n); }
};

} // namespace platform
