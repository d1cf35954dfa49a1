/*
 * Turns an object graph into a binary property list in two passes. The first, flatten, walks the
 * graph from the top and gives each distinct value a record, whose index is its object number in
 * the file; children of containers go into m_refs as such indices. Once the number of records is
 * known, write fixes the reference width, adds up sizeOf over the records, allocates the exact
 * total and lets emit fill it. Records hold plain pointers, so the graph must stay alive and
 * unchanged until write returns. Nothing clears the records, references or hash table, so a writer
 * serves a single write.
 */
#include "platform/plist/BinaryPropertyListWriter.h"

#include "platform/core/Array.h"
#include "platform/core/Class.h"
#include "platform/core/DecimalNumber.h"
#include "platform/core/Dictionary.h"
#include "platform/core/String.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace platform {

// The form has integer widths of 1, 2, 4 and 8 bytes only, so 255 takes 1, 256 takes 2 and 65536
// takes 4, not 3.
static unsigned bytesFor(uint64_t v)
{
    return v < (1ull << 8) ? 1 : v < (1ull << 16) ? 2 : v < (1ull << 32) ? 4 : 8;
}

static uint8_t* putBigEndian(uint8_t* out, uint64_t v, unsigned size)
{
    // Filled from the last byte backwards: 300 in two bytes becomes 01 2C. Bits above the given
    // size are dropped, so the size must come from bytesFor or be known to suffice.
    for (unsigned i = size; i-- > 0; v >>= 8)
        out[i] = uint8_t(v);
    return out + size;
}

// The bytes of a count that follows a marker: none below 15, else an
// integer object.
static uint64_t countSize(uint64_t n) { return n < 15 ? 0 : 1 + bytesFor(n); }

// Must write exactly 1 + countSize(n) bytes, since sizeOf has reserved that many. Type 5 with a
// count of 3 is the single byte 53; with a count of 300 it is 5F 11 01 2C.
static uint8_t* putMarker(uint8_t* out, uint8_t type, uint64_t n)
{
    if (n < 15) {
        *out++ = uint8_t(type << 4 | n);
        return out;
    }
    *out++ = uint8_t(type << 4 | 0xF);
    unsigned size = bytesFor(n);
    *out++ = uint8_t(0x10 | (size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3));
    return putBigEndian(out, n, size);
}

// A whole decimal beyond 64 bits as the form's 16-byte integer: false when
// it is beyond 128 bits too.
static bool int128Of(const DecimalNumber& n, unsigned __int128& bits)
{
    // The largest positive signed value, 2^127 - 1.
    constexpr unsigned __int128 signedMax = ~(unsigned __int128)0 >> 1;
    unsigned __int128 m = n.mantissa();
    for (int i = 0; i < n.exponent(); ++i) {
        // Tested before the multiplication, which would otherwise wrap round unnoticed. The limit
        // also suits negative numbers: their one extra value, 2^127, is no multiple of 10 and so
        // cannot come out of this step.
        if (m > signedMax / 10)
            return false;
        m *= 10;
    }
    // Two's complement reaches one further below zero, so -2^127 passes while 2^127 does not.
    if (m > signedMax + (n.isNegative() ? 1 : 0))
        return false;
    bits = n.isNegative() ? ~m + 1 : m;
    return true;
}

// Returns false so that a caller can report and leave in one statement. The message is dropped
// when the caller of write passed no error object.
bool BinaryPropertyListWriter::fail(std::string message)
{
    if (m_error)
        m_error->message = std::move(message);
    return false;
}

// Appends without looking for an equal record. The index returned is final, because records are
// never moved or removed; refs, ascii and finished are left for the caller to set.
uint64_t BinaryPropertyListWriter::add(const Object& object, const PropertyListValue& value, uint64_t count)
{
    m_records.push_back({ &object, value, 0, count, false, false });
    return m_records.size() - 1;
}

// Numbers and dates are told apart by kind and bits (so 0.0 and -0.0, and
// 1 and true, stay apart).
static uint64_t bitsOf(const PropertyListValue& v) { return v.kind == PropertyListValue::Boolean ? uint64_t(v.boolean) : v.unsignedInteger; }

// Slots are picked by the low bits of the hash, but doubles such as 1.0 and 2.0 differ only in
// their high bits. Folding those down keeps such values from piling up in one run of slots.
static uint64_t mix(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

// Must agree with sameLeaf: whatever that calls equal has to hash alike here. Containers go by
// address, so two separate arrays with equal elements remain two objects, while strings and data
// go by content.
uint64_t BinaryPropertyListWriter::leafHash(const Object& object, const PropertyListValue& v)
{
    switch (v.kind) {
    case PropertyListValue::Array:
    case PropertyListValue::Dictionary: return mix(uint64_t(reinterpret_cast<uintptr_t>(&object)) * 31 + v.kind);
    case PropertyListValue::String: return std::hash<std::u16string_view>()(static_cast<const String&>(object).view()) * 31 + v.kind;
    case PropertyListValue::Data: return std::hash<std::string_view>()(static_cast<const Data&>(object).stringView()) * 31 + v.kind;
    default: return mix(bitsOf(v) * 31 + v.kind);
    }
}

bool BinaryPropertyListWriter::sameLeaf(const Record& r, const Object& object, const PropertyListValue& v) const
{
    if (r.value.kind != v.kind)
        return false;
    switch (v.kind) {
    case PropertyListValue::Array:
    case PropertyListValue::Dictionary: return r.object == &object;
    case PropertyListValue::String: return static_cast<const String*>(r.object)->view() == static_cast<const String&>(object).view();
    case PropertyListValue::Data: return static_cast<const Data*>(r.object)->stringView() == static_cast<const Data&>(object).stringView();
    default: return bitsOf(r.value) == bitsOf(v);
    }
}

// The size starts at 1024 and doubles, so it stays a power of two and size - 1 works as a mask in
// place of a division.
void BinaryPropertyListWriter::growTable()
{
    std::vector<Slot> old = std::move(m_table);
    m_table.assign(old.empty() ? 1024 : old.size() * 2, Slot { 0, 0 });
    size_t mask = m_table.size() - 1;
    for (const Slot& s : old) {
        if (!s.record)
            continue;
        size_t i = s.hash & mask;
        // Entries are already distinct, so only a free slot is sought, and the stored hash spares
        // hashing the strings and data again.
        while (m_table[i].record)
            i = (i + 1) & mask;
        m_table[i] = s;
    }
}

uint64_t BinaryPropertyListWriter::unique(const Object& object, const PropertyListValue& v, uint64_t count)
{
    // At most half the slots are ever filled, so probing always meets an empty one and ends. It
    // also creates the table on first use, when 2 is more than 0. Growing has to come before the
    // slot is computed, as it moves every entry.
    if (2 * (m_used + 1) > m_table.size())
        growTable();
    uint64_t h = leafHash(object, v);
    size_t mask = m_table.size() - 1;
    size_t i = h & mask;
    for (; m_table[i].record; i = (i + 1) & mask) {
        const Slot& s = m_table[i];
        // Comparing the full hashes first avoids most content comparisons between values that
        // merely share a run of slots.
        if (s.hash == h && sameLeaf(m_records[s.record - 1], object, v))
            return s.record - 1;
    }
    uint64_t index = add(object, v, count);
    if (v.kind == PropertyListValue::String) {
        bool ascii = true;
        for (char16_t c : static_cast<const String&>(object).view())
            ascii &= c < 0x80;
        m_records.back().ascii = ascii;
    }
    // The probe stopped at this empty slot, and add leaves the table alone, so i is still right.
    // The index is stored plus one because 0 marks an empty slot.
    m_table[i] = Slot { h, index + 1 };
    ++m_used;
    return index;
}

// Gives the object's record index, after adding records for it and all it holds. A parent gets its
// record before its children, so the top object is record 0. After a failure the records are
// incomplete and write gives up.
bool BinaryPropertyListWriter::flatten(const Object& object, int depth, uint64_t& index)
{
    // The top object is at depth 0, so depth 512 still passes. The limit bounds the recursion on
    // the stack.
    if (depth > MaxDepth)
        return fail("the property list nests deeper than 512 levels (or contains itself)");
    PropertyListValue v = PropertyListValue::of(object);
    switch (v.kind) {
    case PropertyListValue::String: {
        auto& s = static_cast<const String&>(object);
        index = unique(object, v, s.length());
        return true;
    }
    case PropertyListValue::Data:
        index = unique(object, v, static_cast<const Data&>(object).length());
        return true;
    case PropertyListValue::Boolean:
    case PropertyListValue::Integer:
    case PropertyListValue::Unsigned:
    case PropertyListValue::Float:
    case PropertyListValue::Double:
    case PropertyListValue::Date:
        index = unique(object, v, 0);
        return true;
    case PropertyListValue::BigInteger: {
        unsigned __int128 bits;
        if (!int128Of(static_cast<const DecimalNumber&>(object), bits))
            return fail("the integer " + static_cast<const DecimalNumber&>(object).utf8Value() + " is beyond the 128 bits of the binary form");
        index = add(object, v); // rare enough to be written each time it appears
        return true;
    }
    case PropertyListValue::Array: {
        // A container met again is written once and referenced twice, so
        // shared containers (as a binary list may hold) cannot explode.
        auto& array = static_cast<const Array&>(object);
        size_t before = m_records.size();
        index = unique(object, v, array.count());
        // An index below the earlier record count means the container was met before. If it is
        // finished, its record is shared; if not, it is still being walked further up the stack,
        // so it contains itself.
        if (index < before)
            return m_records[index].finished ? true : fail("the property list contains itself");
        uint64_t slot = m_refs.size();
        m_records[index].refs = slot;
        // The whole block is reserved before descending, so nested containers put theirs behind it
        // and this one stays contiguous. Position and record are kept as indices, because the
        // recursion may reallocate both vectors.
        m_refs.resize(slot + array.count());
        for (auto& item : array) {
            uint64_t child;
            if (!flatten(*item, depth + 1, child))
                return false;
            m_refs[slot++] = child;
        }
        m_records[index].finished = true;
        return true;
    }
    case PropertyListValue::Dictionary: {
        auto& dict = static_cast<const Dictionary&>(object);
        size_t before = m_records.size();
        index = unique(object, v, dict.count());
        if (index < before)
            return m_records[index].finished ? true : fail("the property list contains itself");
        uint64_t slot = m_refs.size();
        m_records[index].refs = slot;
        m_refs.resize(slot + 2 * dict.count());
        // The form lists all keys, then all values, so two cursors run through one block: with 2
        // entries starting at slot 10, keys go to 10 and 11 and values to 12 and 13.
        uint64_t valueSlot = slot + dict.count();
        for (auto& [key, value] : dict) {
            if (!dynamic_cast<const String*>(key.get()))
                return fail("a dictionary key is of class " + key->objectClass().name() + ", not a string");
            uint64_t k, val;
            if (!flatten(*key, depth + 1, k) || !flatten(*value, depth + 1, val))
                return false;
            m_refs[slot++] = k;
            m_refs[valueSlot++] = val;
        }
        m_records[index].finished = true;
        return true;
    }
    case PropertyListValue::Invalid:
        break;
    }
    return fail("an object of class " + object.objectClass().name() + " is not a property-list value");
}

// Has to match emit byte for byte, as the buffer is allocated from these sums and the offset table
// is placed right behind them. It needs m_refSize to be set.
uint64_t BinaryPropertyListWriter::sizeOf(const Record& r) const
{
    switch (r.value.kind) {
    case PropertyListValue::Boolean: return 1;
    // Integers of 1, 2 and 4 bytes are read as unsigned, so a negative one takes the full 8: 255
    // is 10 FF, but -1 is 13 and eight FF bytes.
    case PropertyListValue::Integer: return 1 + (r.value.integer < 0 ? 8 : bytesFor(uint64_t(r.value.integer)));
    case PropertyListValue::Unsigned:
    case PropertyListValue::BigInteger: return 1 + 16;
    case PropertyListValue::Float: return 1 + 4;
    case PropertyListValue::Double:
    case PropertyListValue::Date: return 1 + 8;
    case PropertyListValue::String: return 1 + countSize(r.count) + (r.ascii ? r.count : 2 * r.count);
    case PropertyListValue::Data: return 1 + countSize(r.count) + r.count;
    case PropertyListValue::Array: return 1 + countSize(r.count) + r.count * m_refSize;
    case PropertyListValue::Dictionary: return 1 + countSize(r.count) + 2 * r.count * m_refSize;
    case PropertyListValue::Invalid: break;
    }
    return 0;
}

// Returns the position just past the object, where the next one begins.
uint8_t* BinaryPropertyListWriter::emit(uint8_t* out, const Record& r) const
{
    const PropertyListValue& v = r.value;
    switch (v.kind) {
    case PropertyListValue::Boolean:
        *out++ = v.boolean ? 0x09 : 0x08;
        return out;
    case PropertyListValue::Integer: {
        unsigned size = v.integer < 0 ? 8 : bytesFor(uint64_t(v.integer));
        *out++ = uint8_t(0x10 | (size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3));
        return putBigEndian(out, uint64_t(v.integer), size);
    }
    case PropertyListValue::Unsigned:
        *out++ = 0x14;
        // An 8-byte integer is read as signed, so a value with its top bit set would turn
        // negative. The 16-byte form with a zero upper half keeps it positive.
        out = putBigEndian(out, 0, 8);
        return putBigEndian(out, v.unsignedInteger, 8);
    case PropertyListValue::BigInteger: {
        unsigned __int128 bits = 0;
        // The result needs no check, as flatten accepted the same number.
        int128Of(*static_cast<const DecimalNumber*>(r.object), bits);
        *out++ = 0x14;
        out = putBigEndian(out, uint64_t(bits >> 64), 8);
        return putBigEndian(out, uint64_t(bits), 8);
    }
    case PropertyListValue::Float: {
        float f = float(v.real);
        uint32_t bits;
        // The bit pattern is copied out as an integer so that putBigEndian fixes the byte order
        // whatever the machine's own is.
        std::memcpy(&bits, &f, 4);
        *out++ = 0x22;
        return putBigEndian(out, bits, 4);
    }
    case PropertyListValue::Double:
    case PropertyListValue::Date: {
        uint64_t bits;
        std::memcpy(&bits, &v.real, 8);
        *out++ = v.kind == PropertyListValue::Date ? 0x33 : 0x23;
        return putBigEndian(out, bits, 8);
    }
    case PropertyListValue::String: {
        std::u16string_view units = static_cast<const String*>(r.object)->view();
        // The count is in UTF-16 units for both types, so a character outside the basic plane
        // counts as 2.
        out = putMarker(out, r.ascii ? 0x5 : 0x6, r.count);
        if (r.ascii) {
            for (char16_t c : units)
                *out++ = uint8_t(c);
        } else {
            for (char16_t c : units) {
                *out++ = uint8_t(c >> 8);
                *out++ = uint8_t(c);
            }
        }
        return out;
    }
    case PropertyListValue::Data: {
        auto* d = static_cast<const Data*>(r.object);
        out = putMarker(out, 0x4, r.count);
        // memcpy must not be given a null pointer even for zero bytes, so empty data skips it.
        if (r.count)
            std::memcpy(out, d->bytes(), r.count);
        return out + r.count;
    }
    case PropertyListValue::Array:
    case PropertyListValue::Dictionary: {
        bool dict = v.kind == PropertyListValue::Dictionary;
        out = putMarker(out, dict ? 0xD : 0xA, r.count);
        const uint64_t* refs = m_refs.data() + r.refs;
        for (uint64_t i = 0, n = dict ? 2 * r.count : r.count; i < n; ++i)
            out = putBigEndian(out, refs[i], m_refSize);
        return out;
    }
    case PropertyListValue::Invalid: break;
    }
    return out;
}

Ref<Data> BinaryPropertyListWriter::write(const Object& plist, PropertyListError* error)
{
    m_error = error;
    uint64_t top;
    if (!flatten(plist, 0, top))
        return {};
    uint64_t objects = m_records.size();
    // References run from 0 to objects - 1, so 256 objects still fit one byte each and 257 need
    // two.
    m_refSize = bytesFor(objects - 1);
    // Objects start after the 8-byte header.
    uint64_t end = 8;
    for (auto& r : m_records)
        end += sizeOf(r);
    // Every object starts below end, so this width holds all the offsets, and the table's own
    // position as well.
    unsigned offsetSize = bytesFor(end);
    uint64_t total = end + objects * offsetSize + 32;

    auto* base = static_cast<uint8_t*>(std::malloc(total));
    if (!base) {
        fail("no memory for " + std::to_string(total) + " bytes");
        return {};
    }
    std::memcpy(base, "bplist00", 8);
    uint8_t* out = base + 8;
    uint8_t* table = base + end;
    for (auto& r : m_records) {
        // Entry i of the table must be the offset of record i, since references are record
        // indices; one loop therefore advances both cursors in record order.
        table = putBigEndian(table, uint64_t(out - base), offsetSize);
        out = emit(out, r);
    }
    // Trailer: six unused bytes, the two sizes, then three 64-bit fields.
    std::memset(table, 0, 6);
    // The loop has left table just past the last offset, at the start of the 32-byte trailer.
    table[6] = uint8_t(offsetSize);
    table[7] = uint8_t(m_refSize);
    putBigEndian(table + 8, objects, 8);
    putBigEndian(table + 16, top, 8);
    putBigEndian(table + 24, end, 8);
    return Data::withMallocBuffer(base, total);
}

} // namespace platform
