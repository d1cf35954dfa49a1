/*
 * Holds bytes that are either a malloc'd buffer the object frees, or wrapped memory that goes back
 * through a deallocator if there is one; m_owned tells which. Once a MutableData exists, growTo is
 * the one place that allocates or moves its buffer, and it turns wrapped memory into an owned
 * copy. Methods that lengthen the data call it before they write.
 */
#include "platform/core/Data.h"

#include "platform/core/Exception.h"
#include "platform/core/String.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace platform {

static std::atomic<Data::DescriptionHook> s_descriptionHook { nullptr };

static uint8_t* allocateOrThrow(size_t n)
{
    // malloc(0) may answer null, so one byte is asked for and null can only mean failure.
    auto* p = static_cast<uint8_t*>(std::malloc(n ? n : 1));
    if (!p)
        Exception::raise(NSMallocException, "cannot allocate " + std::to_string(n) + " bytes");
    return p;
}

Data::Data(const void* bytes, size_t length)
{
    if (length) {
        m_bytes = allocateOrThrow(length);
        std::memcpy(m_bytes, bytes, length);
        m_capacity = length;
        m_owned = true;
    }
    m_length = length;
}

Data::~Data()
{
    if (m_owned)
        std::free(m_bytes);
    else if (m_dealloc)
        m_dealloc(m_deallocContext, m_bytes, m_length);
}

Ref<Data> Data::empty() { return make<Data>(); }

Ref<Data> Data::withMallocBuffer(uint8_t* bytes, size_t length)
{
    auto d = make<Data>();
    d->m_bytes = bytes;
    d->m_length = length;
    d->m_capacity = length;
    d->m_owned = true;
    return d;
}

Ref<Data> Data::withBytesNoCopy(uint8_t* bytes, size_t length, Deallocator dealloc, void* context)
{
    auto d = make<Data>();
    d->m_bytes = bytes;
    d->m_length = length;
    d->m_dealloc = dealloc;
    d->m_deallocContext = context;
    return d;
}

bool Data::isEqualToData(const Data& other) const
{
    return m_length == other.m_length && (m_length == 0 || std::memcmp(m_bytes, other.m_bytes, m_length) == 0);
}

Ref<Data> Data::subdataWithRange(size_t location, size_t length) const
{
    // Subtracting after the first test cannot wrap, as location + length could. An empty range at
    // the very end passes.
    if (location > m_length || length > m_length - location)
        Exception::raise(NSRangeException, "range {" + std::to_string(location) + ", " + std::to_string(length) + "} beyond data length " + std::to_string(m_length));
    return make<Data>(m_bytes + location, length);
}

bool Data::isEqual(const Object* other) const
{
    auto* d = dynamic_cast<const Data*>(other);
    return d && isEqualToData(*d);
}

size_t Data::hash() const
{
    // Length and the first 80 bytes, as a hash needs no more.
    return std::hash<std::string_view>()(stringView().substr(0, 80)) ^ (m_length * 0x9E3779B97F4A7C15ull);
}

void Data::setDescriptionHook(DescriptionHook hook) { s_descriptionHook.store(hook); }
Data::DescriptionHook Data::descriptionHook() { return s_descriptionHook.load(); }

Ref<String> Data::plainDescription() const
{
    static const char hex[] = "0123456789abcdef";
    std::u16string out = u"<";
    // Two digits a byte, a space between groups of four and the brackets: 5 bytes give "<01020304
    // 05>", 10 + 1 + 2 = 13 units.
    out.reserve(m_length * 2 + m_length / 4 + 2);
    for (size_t i = 0; i < m_length; ++i) {
        if (i && i % 4 == 0)
            out.push_back(u' ');
        out.push_back(char16_t(hex[m_bytes[i] >> 4]));
        out.push_back(char16_t(hex[m_bytes[i] & 15]));
    }
    out.push_back(u'>');
    return String::fromUTF16(std::move(out));
}

Ref<String> Data::description() const
{
    // Loaded once, so that the pointer tested is the pointer called even if another thread changes
    // the hook.
    if (auto hook = descriptionHook())
        return hook(*this);
    return plainDescription();
}

void Data::appendDescription(std::u16string& out, int) const
{
    out += description()->units();
}

// MutableData

Ref<MutableData> MutableData::withUninitializedLength(size_t length)
{
    auto d = make<MutableData>();
    d->growTo(length);
    d->m_length = length;
    return d;
}

Ref<MutableData> MutableData::withCapacity(size_t capacity)
{
    auto d = make<MutableData>();
    d->growTo(capacity);
    return d;
}

// Makes the buffer owned and at least the given capacity, keeping contents and m_length. An owned
// buffer is never shrunk.
void MutableData::growTo(size_t capacity)
{
    if (m_owned && capacity <= m_capacity)
        return;
    if (!m_owned) {
        // Wrapped memory becomes our own copy before it changes.
        uint8_t* p = allocateOrThrow(std::max(capacity, m_length));
        if (m_length)
            std::memcpy(p, m_bytes, m_length);
        if (m_dealloc)
            m_dealloc(m_deallocContext, m_bytes, m_length);
        m_dealloc = nullptr;
        m_bytes = p;
        m_capacity = std::max(capacity, m_length);
        m_owned = true;
        return;
    }
    auto* p = static_cast<uint8_t*>(std::realloc(m_bytes, capacity ? capacity : 1));
    // A failed realloc leaves the old block valid, and m_bytes still points to it when the
    // exception leaves.
    if (!p)
        Exception::raise(NSMallocException, "cannot allocate " + std::to_string(capacity) + " bytes");
    m_bytes = p;
    m_capacity = capacity;
}

void MutableData::reserve(size_t capacity) { growTo(capacity); }

// Shrinking keeps the buffer. Growing again zeroes the bytes past the length, so old contents do
// not reappear.
void MutableData::setLength(size_t length)
{
    if (length > m_length) {
        growTo(length);
        std::memset(m_bytes + m_length, 0, length - m_length);
    }
    m_length = length;
}

void MutableData::appendBytes(const void* bytes, size_t length)
{
    if (!length)
        return;
    // Grows by half at a time to keep repeated appends cheap: with 100 of 100 bytes used, adding 1
    // makes room for 150.
    if (!m_owned || m_length + length > m_capacity)
        growTo(std::max(m_length + length, m_capacity + m_capacity / 2));
    std::memcpy(m_bytes + m_length, bytes, length);
    m_length += length;
}

void MutableData::replaceBytesInRange(size_t location, size_t length, const void* bytes, size_t replacementLength)
{
    if (location > m_length || length > m_length - location)
        Exception::raise(NSRangeException, "range beyond data length " + std::to_string(m_length));
    size_t newLength = m_length - length + replacementLength;
    growTo(std::max(newLength, m_capacity));
    // The tail moves before the new bytes can overwrite it, and by memmove because the two places
    // can overlap. Replacing {2, 3} by 5 bytes in 10 moves the 5 tail bytes from 5 to 7.
    std::memmove(m_bytes + location + replacementLength, m_bytes + location + length, m_length - location - length);
    if (replacementLength)
        std::memcpy(m_bytes + location, bytes, replacementLength);
    m_length = newLength;
}

} // namespace platform
