/*
 * Reads the binary "bplist00" format into an object tree. The trailer at the end of the file gives
 * the widths, the object count, the top object and the place of the offset table; from there the
 * decoder goes from object index to offset to marker byte and recurses through the references in
 * containers. Sizes and references from the file are checked before they are used, and a bad one
 * throws a ParseError that read() turns into a message with its offset. Objects the caller cannot
 * change are shared between references, while mutable ones are made anew for each and charged to a
 * budget.
 */
#include "platform/plist/BinaryPropertyListReader.h"

#include "platform/core/Date.h"
#include "platform/core/DecimalNumber.h"
#include "platform/core/Number.h"
#include "platform/plist/PropertyListFactory.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

// Thrown inside the decoder and caught in read(), so it does not reach callers.
struct ParseError {
    uint64_t offset;
    std::string message;
};

constexpr size_t TrailerSize = 32;

// Reads 1 to 8 bytes, most significant first; the caller must have checked that they exist. memcpy
// is used because values in the file need not be aligned, and the swaps assume a little-endian
// host. Widths such as 3 go through the loop: 01 02 03 gives 66051.
uint64_t bigEndian(const uint8_t* p, unsigned size)
{
    switch (size) {
    case 1: return p[0];
    case 2: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return __builtin_bswap16(v);
    }
    case 4: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return __builtin_bswap32(v);
    }
    case 8: {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return __builtin_bswap64(v);
    }
    }
    uint64_t v = 0;
    for (unsigned i = 0; i < size; ++i)
        v = v << 8 | p[i];
    return v;
}

double bigEndianDouble(const uint8_t* p)
{
    uint64_t bits = bigEndian(p, 8);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

std::string hex(unsigned v)
{
    static const char digits[] = "0123456789abcdef";
    return std::string("0x") + digits[(v >> 4) & 15] + digits[v & 15];
}

// Serves one read. It keeps a bare pointer into the Data, which must outlive it.
class BinaryDecoder {
public:
    BinaryDecoder(const Data& data, PropertyListMutability mutability)
        : m_bytes(data.bytes())
        , m_size(data.length())
        , m_factory(mutability)
    {
    }

    Ref<Object> top();

private:
    // Never returns, so code after a check can rely on the check having passed, and switch cases
    // that end in it do not fall through.
    [[noreturn]] static void fail(uint64_t offset, std::string message) { throw ParseError { offset, std::move(message) }; }
    uint64_t offsetOf(uint64_t index) const;
    Ref<Object> object(uint64_t index, int depth);
    Ref<Object> readObject(uint64_t index, uint64_t offset, int depth, bool& shareable);
    Ref<String> key(uint64_t index, int depth);
    // The element count after a marker, and where the elements start.
    uint64_t count(uint64_t offset, unsigned info, uint64_t& start) const;
    void need(uint64_t offset, uint64_t start, uint64_t count, uint64_t unit) const;
    uint64_t ref(uint64_t at) const;
    void spend(uint64_t offset, uint64_t n);

    const uint8_t* m_bytes;
    uint64_t m_size;
    PropertyListFactory m_factory;
    unsigned m_offsetSize = 0;
    unsigned m_refSize = 0;
    uint64_t m_objectCount = 0;
    uint64_t m_tableOffset = 0;
    // Objects already read, for shared references. Plain pointers: every
    // object made stays owned by its container until the read is over.
    std::vector<Object*> m_cache;
    // 1 while an object and its children are being read; meeting such an object again means a
    // cycle.
    std::vector<uint8_t> m_inProgress;
    std::unordered_map<uint64_t, Ref<String>> m_keys; // with mutable leaves
    // Objects made beyond the file's own count: shared containers copied
    // for mutable results must not blow up.
    uint64_t m_budget = 0;
};

Ref<Object> BinaryDecoder::top()
{
    // Header, at least one object byte, one table byte and the trailer: 42 bytes. Without this the
    // trailer's address below could lie before the buffer.
    if (m_size < 8 + 1 + 1 + TrailerSize)
        fail(0, "too short for a binary property list (" + std::to_string(m_size) + " bytes)");
    if (std::memcmp(m_bytes, "bplist00", 8) != 0)
        fail(0, "not a bplist00 header");
    const uint8_t* t = m_bytes + m_size - TrailerSize;
    uint64_t trailer = m_size - TrailerSize;
    m_offsetSize = t[6];
    m_refSize = t[7];
    m_objectCount = bigEndian(t + 8, 8);
    uint64_t topIndex = bigEndian(t + 16, 8);
    m_tableOffset = bigEndian(t + 24, 8);
    if (m_offsetSize < 1 || m_offsetSize > 8)
        fail(trailer + 6, "offset size " + std::to_string(m_offsetSize) + " is not 1 to 8");
    if (m_refSize < 1 || m_refSize > 8)
        fail(trailer + 7, "reference size " + std::to_string(m_refSize) + " is not 1 to 8");
    // Objects start at 8, so a table at 9 leaves room for the smallest one.
    if (m_tableOffset < 9 || m_tableOffset >= trailer)
        fail(trailer + 24, "offset table at " + std::to_string(m_tableOffset) + " lies outside the file");
    // Dividing avoids the overflow a product of two file values could have. A table area of 100
    // bytes with 2-byte entries allows 50 objects. The check also lets offsetOf read an entry
    // without testing bounds.
    if (m_objectCount == 0 || m_objectCount > (trailer - m_tableOffset) / m_offsetSize)
        fail(trailer + 8, "object count " + std::to_string(m_objectCount) + " does not fit the offset table");
    if (topIndex >= m_objectCount)
        fail(trailer + 16, "top object " + std::to_string(topIndex) + " is not one of the " + std::to_string(m_objectCount) + " objects");
    m_cache.resize(m_objectCount);
    m_inProgress.resize(m_objectCount);
    // A file of 1000 bytes may spend 6096 units. Ten levels of arrays that each refer ten times to
    // the next would ask for about 10^10 mutable copies and are stopped here.
    m_budget = 2 * m_size + 4096;
    return object(topIndex, 0);
}

// index must be below m_objectCount, which top() and ref() ensure. The offset found must lie
// between the header and the table, so the marker byte can be read.
uint64_t BinaryDecoder::offsetOf(uint64_t index) const
{
    uint64_t at = m_tableOffset + index * m_offsetSize;
    uint64_t offset = bigEndian(m_bytes + at, m_offsetSize);
    if (offset < 8 || offset >= m_tableOffset)
        fail(at, "object " + std::to_string(index) + " has offset " + std::to_string(offset) + ", outside the object area");
    return offset;
}

// Checks that count elements of unit bytes fit between start and the offset table, dividing so
// that a huge count cannot wrap. With the table at 100, start 90 and unit 2, up to 5 pass. offset
// is used only for the message; unit must not be 0.
void BinaryDecoder::need(uint64_t offset, uint64_t start, uint64_t count, uint64_t unit) const
{
    if (start > m_tableOffset || count > (m_tableOffset - start) / unit)
        fail(offset, "object claims " + std::to_string(count) + " elements, more than the file holds");
}

// Counts up to 14 sit in the marker itself; 15 means an integer object follows with the count. For
// bytes 5F 10 14 at offset 20, the count is 20 and the elements start at 23. Whether the elements
// fit is left to need().
uint64_t BinaryDecoder::count(uint64_t offset, unsigned info, uint64_t& start) const
{
    if (info != 0xF) {
        start = offset + 1;
        return info;
    }
    uint64_t at = offset + 1;
    if (at >= m_tableOffset)
        fail(offset, "truncated element count");
    uint8_t marker = m_bytes[at];
    unsigned size = 1u << (marker & 0xF);
    if ((marker >> 4) != 0x1 || (marker & 0xF) > 3)
        fail(at, "element count has marker " + hex(marker) + ", not an integer");
    if (at + 1 + size > m_tableOffset)
        fail(at, "truncated element count");
    start = at + 1 + size;
    return bigEndian(m_bytes + at + 1, size);
}

// The bytes at this place must already be covered by need(). The result is a valid index for the
// table, the cache and the progress flags.
uint64_t BinaryDecoder::ref(uint64_t at) const
{
    uint64_t r = bigEndian(m_bytes + at, m_refSize);
    if (r >= m_objectCount)
        fail(at, "reference to object " + std::to_string(r) + " of " + std::to_string(m_objectCount));
    return r;
}

// Compares before subtracting, so the unsigned budget cannot wrap round.
void BinaryDecoder::spend(uint64_t offset, uint64_t n)
{
    if (n > m_budget)
        fail(offset, "shared objects expand far beyond the file's size");
    m_budget -= n;
}

// Returns the object at an index, from the cache if possible. Otherwise readObject makes it, and
// comes back here for each child.
Ref<Object> BinaryDecoder::object(uint64_t index, int depth)
{
    if (Object* cached = m_cache[index])
        return Ref<Object>(cached);
    uint64_t offset = offsetOf(index);
    // The flag is cleared after the read, so two references side by side are fine and only an
    // object inside itself fails.
    if (m_inProgress[index])
        fail(offset, "object " + std::to_string(index) + " contains itself (a reference cycle)");
    // Bounds the recursion, and with it the stack, for long chains without a cycle.
    if (depth > BinaryPropertyListReader::MaxDepth)
        fail(offset, "nesting deeper than 512 levels");
    bool shareable = true;
    m_inProgress[index] = 1;
    Ref<Object> obj = readObject(index, offset, depth, shareable);
    m_inProgress[index] = 0;
    // An object the caller may change is not cached; the next reference reads it again and gets a
    // separate copy.
    if (shareable)
        m_cache[index] = obj.get();
    return obj;
}

// Looks at the marker before reading, so a non-string is refused and the casts to String below
// hold.
Ref<String> BinaryDecoder::key(uint64_t index, int depth)
{
    uint64_t offset = offsetOf(index);
    unsigned type = m_bytes[offset] >> 4;
    if (type != 0x5 && type != 0x6)
        fail(offset, "dictionary key is object type " + hex(m_bytes[offset]) + ", not a string");
    if (!m_factory.mutableLeaves())
        return Ref<String>::adopt(static_cast<String*>(object(index, depth).leak()));
    // object() does not cache mutable strings, so without this map a key used by 1000 dictionaries
    // would be read and copied 1000 times.
    auto it = m_keys.find(index);
    if (it != m_keys.end())
        return it->second;
    // Keys stay immutable even when the caller asked for mutable strings.
    auto copy = make<String>(static_cast<String&>(*object(index, depth)).units());
    m_keys.emplace(index, copy);
    return copy;
}

// The marker's high four bits choose the type, the low four give a size or count. Each case checks
// its extent before touching the content. shareable stays true for booleans, numbers and dates,
// and turns false for kinds the factory makes mutable.
Ref<Object> BinaryDecoder::readObject(uint64_t index, uint64_t offset, int depth, bool& shareable)
{
    uint8_t marker = m_bytes[offset];
    unsigned info = marker & 0xF;
    const uint8_t* p = m_bytes + offset + 1;
    uint64_t start = 0;
    switch (marker >> 4) {
    case 0x0:
        if (marker == 0x08)
            return Number::no();
        if (marker == 0x09)
            return Number::yes();
        fail(offset, "object type " + hex(marker) + " (null or fill) is not a property-list value");
    case 0x1: {
        if (info > 4)
            fail(offset, "integer of " + std::to_string(1u << info) + " bytes");
        unsigned size = 1u << info;
        need(offset, offset + 1, size, 1);
        // 1, 2 and 4 byte integers are unsigned and 8 byte ones signed: a single FF is 255, eight
        // of them are -1.
        if (size < 8)
            return Number::withLongLong(int64_t(bigEndian(p, size)));
        if (size == 8)
            return Number::withLongLong(int64_t(bigEndian(p, 8)));
        // 16 bytes: the unsigned 64-bit values above INT64_MAX, or a signed
        // value sign-extended.
        uint64_t high = bigEndian(p, 8), low = bigEndian(p + 8, 8);
        if (high == 0)
            return low > uint64_t(INT64_MAX) ? Number::withUnsignedLongLong(low) : Number::withLongLong(int64_t(low));
        if (high == ~uint64_t(0) && int64_t(low) < 0)
            return Number::withLongLong(int64_t(low));
        // Beyond 64 bits: an integer decimal when 38 digits hold it.
        unsigned __int128 bits = (unsigned __int128)high << 64 | low;
        bool negative = int64_t(high) < 0;
        // Negated as an unsigned value, so even the lowest 128-bit number has a magnitude.
        unsigned __int128 magnitude = negative ? ~bits + 1 : bits;
        std::string digits;
        // Produces the last digit first; the sign is added at the end and the whole string
        // reversed.
        for (; magnitude; magnitude /= 10)
            digits.push_back(char('0' + int(magnitude % 10)));
        if (negative)
            digits.push_back('-');
        std::reverse(digits.begin(), digits.end());
        if (auto n = DecimalNumber::integerWithString(digits))
            return n;
        fail(offset, "integer " + digits + " has more digits than a number holds");
    }
    case 0x2:
        if (info == 2) {
            need(offset, offset + 1, 4, 1);
            uint32_t bits = uint32_t(bigEndian(p, 4));
            float f;
            std::memcpy(&f, &bits, 4);
            return Number::withFloat(f);
        }
        if (info == 3) {
            need(offset, offset + 1, 8, 1);
            return Number::withDouble(bigEndianDouble(p));
        }
        fail(offset, "real of " + std::to_string(1u << info) + " bytes");
    case 0x3:
        if (info != 3)
            fail(offset, "date marker " + hex(marker));
        need(offset, offset + 1, 8, 1);
        return Date::withTimeIntervalSinceReferenceDate(bigEndianDouble(p));
    case 0x4: {
        uint64_t n = count(offset, info, start);
        need(offset, start, n, 1);
        // Data and strings are leaves: with mutable leaves each reference gets its own copy, and
        // each copy costs one unit.
        shareable = !m_factory.mutableLeaves();
        spend(offset, 1);
        return m_factory.data(m_bytes + start, n);
    }
    case 0x5: {
        uint64_t n = count(offset, info, start);
        need(offset, start, n, 1);
        std::u16string units(n, u'\0');
        // ASCII by the format; other bytes are taken as Latin-1.
        for (uint64_t i = 0; i < n; ++i)
            units[i] = m_bytes[start + i];
        shareable = !m_factory.mutableLeaves();
        spend(offset, 1);
        return m_factory.string(std::move(units));
    }
    case 0x6: {
        uint64_t n = count(offset, info, start);
        // The count is in UTF-16 units, so 5 units need 10 bytes. Surrogates are stored as they
        // come, without pairing checks.
        need(offset, start, n, 2);
        std::u16string units(n, u'\0');
        const uint8_t* s = m_bytes + start;
        for (uint64_t i = 0; i < n; ++i)
            units[i] = char16_t(s[2 * i] << 8 | s[2 * i + 1]);
        shareable = !m_factory.mutableLeaves();
        spend(offset, 1);
        return m_factory.string(std::move(units));
    }
    case 0x8: {
        // A UID (keyed archives) reads as the dictionary other forms use.
        need(offset, offset + 1, info + 1, 1);
        uint64_t uid = bigEndian(p, info + 1 > 8 ? 8 : info + 1);
        // The result is a dictionary, so sharing follows the setting for containers, not the one
        // for leaves.
        shareable = !m_factory.mutableContainers();
        spend(offset, 1);
        return m_factory.dictionary({ { S("CF$UID"), Number::withUnsignedLongLong(uid) } });
    }
    case 0xA: {
        uint64_t n = count(offset, info, start);
        // Must come before the reserve below, or a false count could ask for a huge allocation.
        need(offset, start, n, m_refSize);
        shareable = !m_factory.mutableContainers();
        // Charged before the children are read, so an expansion stops before it is built.
        spend(offset, n + 1);
        std::vector<Ref<Object>> items;
        items.reserve(n);
        for (uint64_t i = 0; i < n; ++i)
            items.push_back(object(ref(start + i * m_refSize), depth + 1));
        return m_factory.array(std::move(items));
    }
    case 0xD: {
        uint64_t n = count(offset, info, start);
        // All key references come first, then all values. With 3 entries, 1-byte references and
        // start 50, keys are at 50 to 52 and values at 53 to 55.
        need(offset, start, n, 2 * uint64_t(m_refSize));
        shareable = !m_factory.mutableContainers();
        spend(offset, n + 1);
        std::vector<Dictionary::Entry> entries;
        entries.reserve(n);
        uint64_t values = start + n * m_refSize;
        for (uint64_t i = 0; i < n; ++i) {
            Ref<String> k = key(ref(start + i * m_refSize), depth + 1);
            entries.emplace_back(std::move(k), object(ref(values + i * m_refSize), depth + 1));
        }
        return m_factory.dictionary(std::move(entries));
    }
    }
    // Reached for high halves without a case above, such as 0x7 or 0xF.
    fail(offset, "unknown object type " + hex(marker) + " (object " + std::to_string(index) + ")");
}

} // namespace

// On a malformed file the result is empty and, if error is given, its message starts with the
// offset of the fault. Other exceptions pass through.
Ref<Object> BinaryPropertyListReader::read(const Data& data, PropertyListMutability mutability, PropertyListError* error)
{
    try {
        return BinaryDecoder(data, mutability).top();
    } catch (const ParseError& e) {
        if (error)
            error->message = "offset " + std::to_string(e.offset) + ": " + e.message;
        return {};
    }
}

} // namespace platform
