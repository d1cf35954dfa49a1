/*
 * Implements a number as a type letter plus a union: 'f' and 'd' store m_double, 'Q' is set
 * through m_uint, the rest through m_int. Conversions check for a floating type before they read
 * the union. Equality means that compare gives OrderedSame, so numbers of different types can be
 * equal, and hash has to agree with that.
 */
#include "platform/core/Number.h"

#include "platform/core/String.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace platform {

Number::Number(char type, bool isBool, int64_t i, double d)
    : m_type(type)
    , m_isBool(isBool)
{
    if (type == 'f' || type == 'd')
        m_double = d;
    else
        m_int = i;
}

Number::Number(char type, int64_t v)
    : Number(type, false, v, 0.0)
{
    // The delegated constructor stored its 0.0 argument for floating types, so the value is set
    // here.
    if (type == 'f' || type == 'd')
        m_double = double(v);
}

Number::Number(char type, double v)
    : Number(type, false, int64_t(0), v)
{
    // Drops the fraction, 2.9 giving 2; NaN and infinity become 0.
    if (type != 'f' && type != 'd')
        m_int = std::isfinite(v) ? int64_t(v) : 0;
}

const Ref<Number>& Number::yes()
{
    // The flag, not the type letter, marks a boolean: withChar(1) compares equal to this object,
    // yet its isBoolean is false.
    static const Ref<Number> v = Ref<Number>::adopt(new Number('c', true, 1, 0.0));
    return v;
}

const Ref<Number>& Number::no()
{
    static const Ref<Number> v = Ref<Number>::adopt(new Number('c', true, 0, 0.0));
    return v;
}

Ref<Number> Number::withBool(bool v) { return v ? yes() : no(); }

Ref<Number> Number::withUnsignedLongLong(uint64_t v)
{
    auto n = make<Number>('Q', int64_t(0));
    n->m_uint = v;
    return n;
}

bool Number::boolValue() const
{
    return isFloatingPoint() ? m_double != 0.0 : m_int != 0;
}

int32_t Number::intValue() const
{
    // Keeps the low 32 bits, so 4294967297 gives 1.
    return int32_t(longLongValue());
}

int64_t Number::longLongValue() const
{
    if (isFloatingPoint()) {
        if (!std::isfinite(m_double))
            return 0;
        // The two limits are 2^63 and -2^63. Converting a double outside the range of int64_t is
        // undefined, so such values are clamped first.
        if (m_double >= 9.2233720368547758e18)
            return INT64_MAX;
        if (m_double <= -9.2233720368547758e18)
            return INT64_MIN;
        return int64_t(m_double);
    }
    return m_int;
}

uint64_t Number::unsignedLongLongValue() const
{
    if (isFloatingPoint())
        return m_double <= 0 || !std::isfinite(m_double) ? 0 : uint64_t(m_double);
    return m_uint;
}

double Number::doubleValue() const
{
    if (isFloatingPoint())
        return m_double;
    return m_type == 'Q' ? double(m_uint) : double(m_int);
}

Ref<String> Number::stringValue() const
{
    char buf[64];
    if (isFloatingPoint()) {
        double v = m_type == 'f' ? double(float(m_double)) : m_double;
        if (std::isnan(v))
            return S("nan");
        if (std::isinf(v))
            return S(v > 0 ? "inf" : "-inf");
        // Formatting as float gives the shortest text that reads back as the same float: 0.1f
        // prints as 0.1, not with the extra digits its double value would show.
        if (m_type == 'f') {
            auto r = std::to_chars(buf, buf + sizeof buf, float(m_double));
            return String::with(std::string_view(buf, size_t(r.ptr - buf)));
        }
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        return String::with(std::string_view(buf, size_t(r.ptr - buf)));
    }
    if (m_type == 'Q')
        std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(m_uint));
    else
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(m_int));
    return String::with(buf);
}

// When a plain Number hands over to a subclass, the sides are swapped and the sign is flipped to
// match.
int Number::compare(const Number& other) const
{
    // A decimal or other subclass on the right knows best how to compare.
    if (typeid(other) != typeid(Number) && typeid(*this) == typeid(Number))
        return -other.compare(*this);
    if (!isFloatingPoint() && !other.isFloatingPoint()) {
        bool au = m_type == 'Q', bu = other.m_type == 'Q';
        if (au == bu) {
            if (au)
                return m_uint < other.m_uint ? -1 : m_uint > other.m_uint ? 1 : 0;
            return m_int < other.m_int ? -1 : m_int > other.m_int ? 1 : 0;
        }
        // The sign is tested before the cast, as -1 cast to uint64_t would become the largest
        // value.
        if (au)
            return (other.m_int < 0 || m_uint > uint64_t(other.m_int)) ? 1 : (m_uint == uint64_t(other.m_int) ? 0 : -1);
        return (m_int < 0 || uint64_t(m_int) < other.m_uint) ? -1 : (uint64_t(m_int) == other.m_uint ? 0 : 1);
    }
    double a = doubleValue(), b = other.doubleValue();
    return a < b ? -1 : a > b ? 1 : 0;
}

bool Number::isEqual(const Object* other) const
{
    auto* n = dynamic_cast<const Number*>(other);
    return n && compare(*n) == OrderedSame;
}

size_t Number::hash() const
{
    double d = doubleValue();
    // 3 as 'i' and 3.0 as 'd' are equal, so whole values hash as integers whatever their type. The
    // bound keeps the cast within int64_t; infinity and larger values hash as doubles.
    if (d == std::floor(d) && std::fabs(d) < 9e18)
        return std::hash<int64_t>()(int64_t(d));
    return std::hash<double>()(d);
}

Ref<String> Number::description() const { return stringValue(); }

void Number::appendDescription(std::u16string& out, int) const
{
    out += stringValue()->units();
}

} // namespace platform
