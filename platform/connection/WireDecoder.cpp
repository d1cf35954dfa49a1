/*
 * Turns the bytes of a message body back into object values, moving one cursor forward through the
 * input. The raw readers check bounds and advance the cursor; the value reader picks one of them
 * by tag byte, and collections call it again one level deeper. Depth and a running object count
 * are held against the limits during the walk, so a refusal comes before the memory is reserved.
 * Failures leave as WireError with the cursor wherever the failing read stopped, so a decoder that
 * has thrown has no place to resume from.
 */
#include "platform/connection/WireDecoder.h"

#include "platform/core/Array.h"
#include "platform/core/Data.h"
#include "platform/core/Date.h"
#include "platform/core/DecimalNumber.h"
#include "platform/core/Dictionary.h"
#include "platform/core/Null.h"
#include "platform/core/Number.h"
#include "platform/core/String.h"

#include <bit>
#include <cstring>
#include <string_view>
#include <vector>

namespace platform::ipc {

uint8_t WireDecoder::readByte()
{
    if (m_pos >= m_bytes.size())
        throw WireError("truncated value");
    return m_bytes[m_pos++];
}

uint64_t WireDecoder::readVarint()
{
    uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        uint8_t b = readByte();
        // Nine groups of seven fill 63 bits, so the tenth byte has room for one: 0 or 1. This also
        // rules out a continuation bit there.
        if (shift == 63 && b > 1)
            throw WireError("varint overflows 64 bits");
        value |= uint64_t(b & 0x7f) << shift;
        if (!(b & 0x80)) {
            // A last byte of zero adds nothing, so 80 00 would be a second spelling of 0. Refusing
            // it leaves one encoding per number; a lone 00 at shift 0 is the plain zero.
            if (b == 0 && shift > 0)
                throw WireError("overlong varint");
            return value;
        }
    }
    throw WireError("varint overflows 64 bits");
}

unsigned __int128 WireDecoder::readVarint128()
{
    unsigned __int128 value = 0;
    for (int shift = 0; shift < 128; shift += 7) {
        uint8_t b = readByte();
        // Eighteen groups fill 126 bits, which leaves two bits, so at most 3, for the nineteenth
        // byte.
        if (shift == 126 && b > 3)
            throw WireError("varint overflows 128 bits");
        value |= (unsigned __int128)(b & 0x7f) << shift;
        if (!(b & 0x80)) {
            if (b == 0 && shift > 0)
                throw WireError("overlong varint");
            return value;
        }
    }
    throw WireError("varint overflows 128 bits");
}

std::string_view WireDecoder::readBytes(size_t length)
{
    // Compared with what is left rather than added to m_pos, since the sum could wrap for a length
    // near 2^64.
    if (length > remaining())
        throw WireError("truncated value");
    // The view points into the message's own bytes and is good only as long as that buffer lives.
    std::string_view view(reinterpret_cast<const char*>(m_bytes.data() + m_pos), length);
    m_pos += length;
    return view;
}

std::string_view WireDecoder::readText()
{
    return readBytes(readVarint());
}

double WireDecoder::readDouble()
{
    std::string_view b = readBytes(8);
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= uint64_t(uint8_t(b[i])) << (8 * i);
    return std::bit_cast<double>(bits);
}

Ref<Object> WireDecoder::readValue()
{
    return readValue(0);
}

void WireDecoder::countObjects(uint64_t n)
{
    // m_objects never passes the limit, so the subtraction cannot wrap, while m_objects + n could.
    if (n > m_limits.maxObjects - m_objects)
        throw WireError("too many objects in one message");
    m_objects += size_t(n);
}

Ref<Object> WireDecoder::readNumber(uint8_t tag)
{
    char code = char(readByte());
    if (tag == uint8_t(WireTag::Real)) {
        if (code != 'f' && code != 'd')
            throw WireError("bad type code for a real number");
        return make<Number>(code, readDouble());
    }
    // The view leaves out the literal's closing zero, so a zero type code is refused too.
    if (std::string_view("cCsSiIlLqQ").find(code) == std::string_view::npos)
        throw WireError("bad type code for an integer");
    uint64_t raw = readVarint();
    bool isUnsigned = code == 'C' || code == 'S' || code == 'I' || code == 'L' || code == 'Q';
    if (isUnsigned)
        return make<Number>(code, int64_t(raw)); // the same 64 bits as the unsigned value
    // Undoes the zigzag: raw 3 gives 1 ^ -1 = -2, raw 4 gives 2 ^ 0 = 2.
    int64_t v = int64_t(raw >> 1) ^ -int64_t(raw & 1);
    return make<Number>(code, v);
}

static Ref<Object> makeDecimal(uint8_t flags, int8_t exponent, unsigned __int128 mantissa)
{
    if (flags & ~3u)
        throw WireError("bad decimal flags");
    // Not-a-number has one accepted form, flags of exactly 2 with zero mantissa and exponent, so
    // it encodes back to the same bytes.
    if (flags & 2) {
        if (mantissa != 0 || exponent != 0 || (flags & 1))
            throw WireError("bad decimal not-a-number");
        return DecimalNumber::notANumber();
    }
    unsigned __int128 limit = 1;
    for (int i = 0; i < DecimalNumber::MaxDigits; ++i)
        limit *= 10;
    if (mantissa >= limit)
        throw WireError("decimal mantissa has more than 38 digits");
    return make<DecimalNumber>(bool(flags & 1), mantissa, int64_t(exponent));
}

Ref<Object> WireDecoder::readCollection(uint8_t tag, size_t depth)
{
    bool isArray = tag == uint8_t(WireTag::Array);
    uint64_t count = readVarint();
    // Every element takes at least one byte, so a count the input cannot
    // hold is refused before anything is reserved.
    uint64_t elements = isArray ? count : count * 2;
    // The count is tested before its double because the doubling can wrap: 2^63 pairs would give 0
    // elements.
    if (count > remaining() || elements > remaining())
        throw WireError("collection count exceeds the message");
    countObjects(elements);
    auto element = [&] {
        Ref<Object> v = readValue(depth + 1);
        if (!v)
            throw WireError("none inside a collection");
        return v;
    };
    if (isArray) {
        std::vector<Ref<Object>> items;
        items.reserve(size_t(count));
        for (uint64_t i = 0; i < count; ++i)
            items.push_back(element());
        return Array::withVector(std::move(items));
    }
    std::vector<Dictionary::Entry> entries;
    entries.reserve(size_t(count));
    for (uint64_t i = 0; i < count; ++i) {
        // Key and value are read in separate statements because C++ leaves the order of evaluating
        // call arguments open.
        Ref<Object> key = element();
        Ref<Object> value = element();
        entries.emplace_back(std::move(key), std::move(value));
    }
    return Dictionary::withEntries(std::move(entries));
}

Ref<Object> WireDecoder::readValue(size_t depth)
{
    if (depth > m_limits.maxDepth)
        throw WireError("value nests too deep");
    uint8_t tag = readByte();
    switch (WireTag(tag)) {
    case WireTag::None:
        return {};
    case WireTag::Null:
        return Null::null();
    case WireTag::True:
        return Number::yes();
    case WireTag::False:
        return Number::no();
    case WireTag::Integer:
    case WireTag::Real:
        return readNumber(tag);
    case WireTag::Decimal: {
        uint8_t flags = readByte();
        int8_t exponent = int8_t(readByte());
        return makeDecimal(flags, exponent, readVarint128());
    }
    case WireTag::StringUTF8: {
        Ref<String> s = String::fromUTF8(readText());
        if (!s)
            throw WireError("string is not valid UTF-8");
        return s;
    }
    case WireTag::StringUTF16: {
        uint64_t units = readVarint();
        // Half of what is left is compared, since doubling the unit count could overflow.
        if (units > remaining() / 2)
            throw WireError("truncated value");
        std::string_view b = readBytes(size_t(units) * 2);
        std::u16string text(size_t(units), u'\0');
        // Low byte first: 3d d8 becomes 0xd83d. Surrogates are not paired up or checked here.
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = char16_t(uint8_t(b[2 * i]) | uint8_t(b[2 * i + 1]) << 8);
        return String::fromUTF16(std::move(text));
    }
    case WireTag::Data: {
        std::string_view b = readText();
        return Data::withBytes(b);
    }
    case WireTag::Date:
        return Date::withTimeIntervalSinceReferenceDate(readDouble());
    case WireTag::Array:
    case WireTag::Dictionary:
        return readCollection(tag, depth);
    }
    throw WireError("unknown value tag " + std::to_string(tag));
}

} // namespace platform::ipc
