/*
 * Appends values to a byte vector owned by the caller, each as a tag followed by its payload, in
 * the form the decoder reads back. The public entry starts at depth 0, and collections call the
 * private one for their elements with the depth raised by one. Bytes go out as the walk proceeds,
 * so an exception part way leaves an incomplete value at the end of the vector, and the caller
 * must drop it.
 */
#include "platform/connection/WireEncoder.h"

#include "platform/core/Array.h"
#include "platform/core/Class.h"
#include "platform/core/Data.h"
#include "platform/core/Date.h"
#include "platform/core/DecimalNumber.h"
#include "platform/core/Dictionary.h"
#include "platform/core/Exception.h"
#include "platform/core/Null.h"
#include "platform/core/Number.h"
#include "platform/core/String.h"

#include <bit>
#include <cstring>

namespace platform::ipc {

void WireEncoder::writeVarint(uint64_t value)
{
    // Low seven bits first, with the high bit set on each byte but the last: 300 becomes ac 02.
    // Zero skips the loop and takes one byte, so no overlong form arises.
    while (value >= 0x80) {
        m_out.push_back(uint8_t(value) | 0x80);
        value >>= 7;
    }
    m_out.push_back(uint8_t(value));
}

void WireEncoder::writeVarint128(unsigned __int128 value)
{
    while (value >= 0x80) {
        m_out.push_back(uint8_t(value) | 0x80);
        value >>= 7;
    }
    m_out.push_back(uint8_t(value));
}

void WireEncoder::writeBytes(const void* bytes, size_t length)
{
    auto* p = static_cast<const uint8_t*>(bytes);
    m_out.insert(m_out.end(), p, p + length);
}

void WireEncoder::writeText(std::string_view text)
{
    writeVarint(text.size());
    writeBytes(text.data(), text.size());
}

void WireEncoder::writeDouble(double value)
{
    uint64_t bits = std::bit_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        m_out.push_back(uint8_t(bits >> (8 * i)));
}

void WireEncoder::writeValue(const Object* value)
{
    writeValue(value, 0);
}

static void writeNumber(WireEncoder& enc, const Number& n)
{
    // Booleans are tested first: they are Numbers with an integer type code, and the integer
    // branch would bring them back as plain integers.
    if (n.isBoolean()) {
        enc.writeByte(uint8_t(n.boolValue() ? WireTag::True : WireTag::False));
        return;
    }
    // A decimal is a Number too, so it must be caught before the branches below squeeze it into a
    // double or 64 bits.
    if (auto* dec = as<const DecimalNumber>(&n)) {
        enc.writeByte(uint8_t(WireTag::Decimal));
        enc.writeByte(uint8_t((dec->isNegative() ? 1 : 0) | (dec->isNotANumber() ? 2 : 0)));
        enc.writeByte(uint8_t(int8_t(dec->exponent())));
        enc.writeVarint128(dec->mantissa());
        return;
    }
    if (n.isFloatingPoint()) {
        enc.writeByte(uint8_t(WireTag::Real));
        enc.writeByte(uint8_t(n.objCType()));
        enc.writeDouble(n.doubleValue());
        return;
    }
    enc.writeByte(uint8_t(WireTag::Integer));
    enc.writeByte(uint8_t(n.objCType()));
    if (n.isUnsigned()) {
        enc.writeVarint(n.unsignedLongLongValue());
    } else {
        int64_t v = n.longLongValue();
        // The shift by 63 gives all ones for a negative value and zero otherwise, so -2 becomes 3
        // and 2 becomes 4, and small negatives stay short. The left shift is done unsigned so that
        // the top bit may fall out.
        enc.writeVarint((uint64_t(v) << 1) ^ uint64_t(v >> 63)); // zigzag
    }
}

void WireEncoder::writeValue(const Object* value, size_t depth)
{
    // Checked before anything of this level is written, and with the same comparison the decoder
    // makes.
    if (depth > m_limits.maxDepth)
        Exception::raise(NSInvalidArgumentException, "a value sent over a connection nests deeper than " + std::to_string(m_limits.maxDepth) + " levels");
    if (!value) {
        writeByte(uint8_t(WireTag::None));
    } else if (auto* s = as<const String>(value)) {
        if (s->canBeConvertedToUTF8()) {
            writeByte(uint8_t(WireTag::StringUTF8));
            writeText(s->utf8());
        } else {
            writeByte(uint8_t(WireTag::StringUTF16));
            // Counts 16-bit units, not bytes as the UTF-8 form does; the decoder doubles it.
            writeVarint(s->length());
            for (char16_t unit : s->units()) {
                m_out.push_back(uint8_t(unit));
                m_out.push_back(uint8_t(unit >> 8));
            }
        }
    } else if (auto* n = as<const Number>(value)) {
        writeNumber(*this, *n);
    } else if (auto* d = as<const Data>(value)) {
        writeByte(uint8_t(WireTag::Data));
        writeVarint(d->length());
        writeBytes(d->bytes(), d->length());
    } else if (auto* a = as<const Array>(value)) {
        writeByte(uint8_t(WireTag::Array));
        writeVarint(a->count());
        for (const auto& item : *a)
            writeValue(item.get(), depth + 1);
    } else if (auto* dict = as<const Dictionary>(value)) {
        writeByte(uint8_t(WireTag::Dictionary));
        writeVarint(dict->count());
        for (const auto& [key, item] : *dict) {
            writeValue(key.get(), depth + 1);
            writeValue(item.get(), depth + 1);
        }
    } else if (auto* date = as<const Date>(value)) {
        writeByte(uint8_t(WireTag::Date));
        writeDouble(date->timeIntervalSinceReferenceDate());
    } else if (isNull(value)) {
        // The null object is a value of its own, unlike the null pointer above, which goes out as
        // None.
        writeByte(uint8_t(WireTag::Null));
    } else {
        Exception::raise(NSInvalidArgumentException, "an object of class " + value->objectClass().name() + " cannot be sent over a connection");
    }
}

} // namespace platform::ipc
