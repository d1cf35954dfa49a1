#pragma once
// BinaryPropertyListWriter: the bplist00 form in linear time. Equal
// strings, numbers, dates and data are written once (found through one
// open-addressing hash table, so a large list costs a few big allocations,
// not one per value); references and offsets take the fewest bytes that
// hold them.

#include "platform/core/Data.h"
#include "platform/plist/PropertyList.h"
#include "platform/plist/PropertyListValue.h"

#include <string_view>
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
        bool ascii; // strings: all units below 0x80
        bool finished; // containers: all elements flattened
    };

    bool flatten(const Object& object, int depth, uint64_t& index);
    uint64_t add(const Object& object, const PropertyListValue& value, uint64_t count = 0);
    // The record of an equal leaf written before, or a new one.
    uint64_t unique(const Object& object, const PropertyListValue& value, uint64_t count);
    bool sameLeaf(const Record& r, const Object& object, const PropertyListValue& value) const;
    static uint64_t leafHash(const Object& object, const PropertyListValue& value);
    void growTable();
    uint64_t sizeOf(const Record& r) const;
    uint8_t* emit(uint8_t* out, const Record& r) const;
    bool fail(std::string message);

    std::vector<Record> m_records;
    std::vector<uint64_t> m_refs;
    struct Slot {
        uint64_t hash;
        uint64_t record; // + 1; 0 is an empty slot
    };
    std::vector<Slot> m_table;
    size_t m_used = 0;
    unsigned m_refSize = 1;
    PropertyListError* m_error = nullptr;
};

} // namespace platform
