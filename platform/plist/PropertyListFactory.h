#pragma once
// PropertyListFactory: the readers' one place for making values, so the
// mutability option is honoured the same way by every format. Keys are
// always immutable strings (a dictionary keeps its keys as they are).

#include "platform/core/Array.h"
#include "platform/core/Data.h"
#include "platform/core/Dictionary.h"
#include "platform/core/String.h"
#include "platform/plist/PropertyList.h"

#include <string_view>
#include <vector>

namespace platform {

class PropertyListFactory {
public:
    explicit PropertyListFactory(PropertyListMutability mutability)
        : m_mutableContainers(mutability != PropertyListMutability::Immutable)
        , m_mutableLeaves(mutability == PropertyListMutability::MutableContainersAndLeaves)
    {
    }

    bool mutableContainers() const { return m_mutableContainers; }
    bool mutableLeaves() const { return m_mutableLeaves; }

    Ref<Object> string(std::u16string units) const;
    Ref<Object> data(const uint8_t* bytes, size_t length) const;
    // Takes a malloc'd buffer.
    Ref<Object> dataAdopting(uint8_t* bytes, size_t length) const;
    Ref<Object> array(std::vector<Ref<Object>> items) const;
    // Later duplicates of a key replace earlier ones.
    Ref<Object> dictionary(std::vector<Dictionary::Entry> entries) const;

private:
    bool m_mutableContainers;
    bool m_mutableLeaves;
};

// UTF-8 to UTF-16 with a fast path for ASCII; false for invalid UTF-8.
bool decodeUTF8(std::string_view in, std::u16string& out);

} // namespace platform
