#pragma once
// BinaryPropertyListWriter: the bplist00 form in linear time. Equal
// strings, numbers, dates and data are written once (found through hash
// maps); references and offsets take the fewest bytes that hold them.

#include "platform/core/Data.h"
#include "platform/plist/PropertyList.h"
#include "platform/plist/PropertyListValue.h"

#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

class BinaryPropertyListWriter {
public:
    // none, with *error filled, for an object that is no property list.
    Ref<Data> write(const Object& plist, PropertyListError* error);

    static constexpr int MaxDepth = 512;

private:
    struct Record {
        const Object* object;
        PropertyListValue value;
        uint64_t refs; // containers: first slot in m_refs
        uint64_t count; // containers: elements; strings: units; data: bytes
        bool ascii; // strings
    };

    bool flatten(const Object& object, int depth, uint64_t& index);
    uint64_t add(const Object& object, const PropertyListValue& value, uint64_t count = 0);
    uint64_t sizeOf(const Record& r) const;
    uint8_t* emit(uint8_t* out, const Record& r) const;
    bool fail(std::string message);

    std::vector<Record> m_records;
    std::vector<uint64_t> m_refs;
    std::unordered_map<std::u16string_view, uint64_t> m_strings;
    std::unordered_map<std::string_view, uint64_t> m_data;
    std::unordered_map<uint64_t, uint64_t> m_numbers[PropertyListValue::Dictionary + 1];
    unsigned m_refSize = 1;
    PropertyListError* m_error = nullptr;
};

} // namespace platform
