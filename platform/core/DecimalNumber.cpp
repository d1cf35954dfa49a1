/*
 * Represents decimal numbers as a sign, a mantissa of at most 38 digits and a power of ten, with
 * NaN as a flag. Text, integers and doubles are turned into Parts, which normalise brings to one
 * form with trailing zeros moved into the exponent. The constructor stores them along with a
 * double made from them. Integer conversions, text output and comparison work from the mantissa
 * and exponent.
 */
#include "platform/core/DecimalNumber.h"

#include "platform/core/String.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace platform {

namespace {

using Mantissa = DecimalNumber::Mantissa;

// n must lie within 0 to MaxDigits; callers make sure of that before they scale.
constexpr Mantissa pow10(int n)
{
    Mantissa r = 1;
    for (int i = 0; i < n; ++i)
        r *= 10;
    return r;
}

constexpr Mantissa Limit = pow10(DecimalNumber::MaxDigits); // one past the largest mantissa

int digitCount(Mantissa m)
{
    int n = 1;
    while (m >= 10) {
        m /= 10;
        ++n;
    }
    return n;
}

std::string mantissaDigits(Mantissa m)
{
    if (m == 0)
        return "0";
    std::string out;
    while (m > 0) {
        out.push_back(char('0' + int(m % 10)));
        m /= 10;
    }
    return { out.rbegin(), out.rend() };
}

bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

} // namespace

// Brings a value to the form the stored fields are in, or to NaN when it is too large. The early
// returns for zero hand back a default Parts, so a zero does not take on the caller's minus sign.
DecimalNumber::Parts DecimalNumber::normalise(bool negative, Mantissa mantissa, int64_t exponent)
{
    Parts p;
    if (mantissa == 0)
        return p;
    // Keep at most 38 digits, rounding half up.
    bool roundUp = false;
    // Digits go from the low end, so the last one dropped is the highest of them and alone decides
    // rounding half up.
    while (mantissa >= Limit) {
        roundUp = mantissa % 10 >= 5;
        mantissa /= 10;
        ++exponent;
    }
    if (roundUp && ++mantissa == Limit) {
        mantissa /= 10;
        ++exponent;
    }
    // 1500 with exponent 0 becomes 15 with exponent 2. The mantissa is not zero here, or this
    // would run on up to MaxExponent.
    while (mantissa % 10 == 0 && exponent < MaxExponent) {
        mantissa /= 10;
        ++exponent;
    }
    // Too large an exponent: move it into the mantissa while the digits fit.
    while (exponent > MaxExponent && mantissa < Limit / 10) {
        mantissa *= 10;
        --exponent;
    }
    if (exponent > MaxExponent) {
        p.nan = true;
        return p;
    }
    // Too small: drop the lowest digits, rounding; all gone is zero.
    if (exponent < MinExponent) {
        int64_t drop = MinExponent - exponent;
        // The mantissa is below 10^38, so dropping 39 digits or more leaves less than a tenth,
        // which rounds to zero.
        if (drop > MaxDigits)
            return p;
        Mantissa scale = pow10(int(drop));
        Mantissa rest = mantissa % scale;
        mantissa /= scale;
        if (rest * 2 >= scale)
            ++mantissa;
        exponent = MinExponent;
        if (mantissa == 0)
            return p;
        // Rounding can bring new trailing zeros: 96 less one digit becomes 10, stored as 1 with
        // the exponent one higher.
        while (mantissa % 10 == 0 && exponent < MaxExponent) {
            mantissa /= 10;
            ++exponent;
        }
    }
    p.mantissa = mantissa;
    p.exponent = int(exponent);
    p.negative = negative;
    return p;
}

double DecimalNumber::toDouble(const Parts& p)
{
    if (p.nan)
        return std::numeric_limits<double>::quiet_NaN();
    // Goes through text, such as "15e-1" for 1.5, because from_chars rounds once to the nearest
    // double, where repeated multiplying by ten would add up errors.
    std::string text = mantissaDigits(p.mantissa) + "e" + std::to_string(p.exponent);
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return p.negative ? -v : v;
}

// Stores the parts as given, so they must already be normalised.
DecimalNumber::DecimalNumber(Parts parts, char type, bool floating)
    : Number(type, false, 0, toDouble(parts))
    , m_mantissa(parts.mantissa)
    , m_exponent(parts.exponent)
    , m_negative(parts.negative)
    , m_nan(parts.nan)
    , m_floating(floating)
{
}

DecimalNumber::DecimalNumber(bool isNegative, Mantissa mantissa, int64_t exponent)
    : DecimalNumber(normalise(isNegative, mantissa, exponent), 'd', false)
{
}

Ref<DecimalNumber> DecimalNumber::adopt(Parts parts, char type, bool floating)
{
    return Ref<DecimalNumber>::adopt(new DecimalNumber(parts, type, floating));
}

const Ref<DecimalNumber>& DecimalNumber::notANumber()
{
    static const Ref<DecimalNumber> nan = [] {
        Parts p;
        p.nan = true;
        return adopt(p);
    }();
    return nan;
}

const Ref<DecimalNumber>& DecimalNumber::zero()
{
    static const Ref<DecimalNumber> z = adopt(Parts {});
    return z;
}

const Ref<DecimalNumber>& DecimalNumber::one()
{
    static const Ref<DecimalNumber> o = make<DecimalNumber>(false, 1, 0);
    return o;
}

Ref<DecimalNumber> DecimalNumber::decimalNumberWithString(const String& text)
{
    return decimalNumberWithString(text.view());
}

Ref<DecimalNumber> DecimalNumber::decimalNumberWithString(std::u16string_view s)
{
    Parts parts = parse(s);
    return parts.nan ? notANumber() : adopt(parts);
}

// Reads as much of the front of the text as forms a number and ignores the rest, so "12abc" is 12.
// "-12.50e3" collects mantissa 1250 and exponent -2, the "e3" makes that 1, and normalise turns it
// into 125 with exponent 2, negative.
DecimalNumber::Parts DecimalNumber::parse(std::u16string_view s)
{
    size_t i = 0;
    while (i < s.size() && isSpace(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        negative = s[i++] == u'-';

    Mantissa mantissa = 0;
    int significant = 0;
    int64_t exponent = 0;
    bool sawDigit = false;
    int firstDropped = -1; // the first digit past the 38th, for rounding
    // Leading zeros use up none of the 38 places, but in the fraction they still lower the
    // exponent: "0.005" becomes 5 with exponent -3. Past 38 digits, an integer digit raises the
    // exponent to keep the others in their places, and a fraction digit can affect only the
    // rounding.
    auto takeDigit = [&](int d, bool inFraction) {
        sawDigit = true;
        if (significant == 0 && d == 0) {
            if (inFraction)
                --exponent;
            return;
        }
        if (significant < MaxDigits) {
            mantissa = mantissa * 10 + Mantissa(d);
            ++significant;
            if (inFraction)
                --exponent;
            return;
        }
        if (firstDropped < 0)
            firstDropped = d;
        if (!inFraction)
            ++exponent;
    };
    for (; i < s.size() && isDigit(s[i]); ++i)
        takeDigit(s[i] - u'0', false);
    if (i < s.size() && s[i] == u'.') {
        ++i;
        for (; i < s.size() && isDigit(s[i]); ++i)
            takeDigit(s[i] - u'0', true);
    }
    if (!sawDigit) {
        Parts nan;
        nan.nan = true;
        return nan;
    }

    // An exponent counts only with at least one digit after "e" and its sign.
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        size_t j = i + 1;
        bool expNegative = false;
        if (j < s.size() && (s[j] == u'+' || s[j] == u'-'))
            expNegative = s[j++] == u'-';
        if (j < s.size() && isDigit(s[j])) {
            int64_t e = 0;
            for (; j < s.size() && isDigit(s[j]); ++j) {
                // Further digits are read but not added once e reaches a billion, which keeps a
                // long row of them from overflowing.
                if (e < 1'000'000'000)
                    e = e * 10 + (s[j] - u'0');
            }
            exponent += expNegative ? -e : e;
        }
    }
    if (firstDropped >= 5 && ++mantissa == Limit) {
        mantissa /= 10;
        ++exponent;
    }
    return normalise(negative, mantissa, exponent);
}

// Strict where parse is lenient: anything but an optional sign and digits gives none, and so does
// a value that would need rounding or is too large.
Ref<DecimalNumber> DecimalNumber::integerWithString(std::string_view s)
{
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos)
        return {};
    // Zeros at both ends are set aside before the digits are counted. "001200" leaves "1200", then
    // mantissa 12 and exponent 2.
    size_t first = s.find_first_not_of('0');
    if (first == std::string_view::npos)
        return adopt(Parts {}, 'q', false);
    s.remove_prefix(first);
    size_t last = s.find_last_not_of('0');
    if (last + 1 > size_t(MaxDigits) || s.size() - last - 1 > size_t(MaxExponent) + MaxDigits)
        return {};
    Mantissa mantissa = 0;
    for (size_t i = 0; i <= last; ++i)
        mantissa = mantissa * 10 + Mantissa(s[i] - '0');
    Parts parts = normalise(negative, mantissa, int64_t(s.size() - last - 1));
    if (parts.nan)
        return {};
    return adopt(parts, 'q', false);
}

Ref<DecimalNumber> DecimalNumber::decimalNumberWithMantissa_exponent_isNegative(uint64_t mantissa, int exponent, bool isNegative)
{
    return make<DecimalNumber>(isNegative, Mantissa(mantissa), int64_t(exponent));
}

Ref<DecimalNumber> DecimalNumber::withLongLong(int64_t v)
{
    // The magnitude of INT64_MIN does not fit in int64_t; it does in uint64_t.
    uint64_t magnitude = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    return make<DecimalNumber>(v < 0, Mantissa(magnitude), int64_t(0));
}

Ref<DecimalNumber> DecimalNumber::withUnsignedLongLong(uint64_t v)
{
    return make<DecimalNumber>(false, Mantissa(v), int64_t(0));
}

Ref<DecimalNumber> DecimalNumber::withDouble(double v)
{
    if (!std::isfinite(v))
        return notANumber();
    char buffer[64];
    // The shortest text that reads back as the same double, so 0.1 becomes 1 with exponent -1
    // instead of the long expansion of its binary fraction.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    std::u16string text(buffer, result.ptr);
    return adopt(parse(text), 'd', true);
}

// A decimal number is answered itself, not copied. For the others the kind is tested first, so
// that an unsigned value above INT64_MAX is not read as signed.
Ref<DecimalNumber> DecimalNumber::withNumber(const Number& number)
{
    if (auto* d = dynamic_cast<const DecimalNumber*>(&number))
        return Ref<DecimalNumber>(const_cast<DecimalNumber*>(d));
    if (number.isFloatingPoint())
        return withDouble(number.doubleValue());
    if (number.isUnsigned())
        return withUnsignedLongLong(number.unsignedLongLongValue());
    return withLongLong(number.longLongValue());
}

bool DecimalNumber::boolValue() const
{
    return !m_nan && m_mantissa != 0;
}

namespace {

// The integer part's magnitude, saturated at UINT64_MAX (plus one bit so the
// caller can tell "too large").
Mantissa integerMagnitude(Mantissa mantissa, int exponent)
{
    constexpr Mantissa cap = Mantissa(std::numeric_limits<uint64_t>::max()) + 1;
    if (mantissa == 0)
        return 0;
    if (exponent < 0) {
        // At most 38 digits shifted down by more than 38 places leave no integer part. Otherwise
        // the division cuts toward zero: 12345 with exponent -2 gives 123.
        if (-exponent > DecimalNumber::MaxDigits)
            return 0;
        return mantissa / pow10(-exponent);
    }
    for (int i = 0; i < exponent; ++i) {
        // Tested before each step, so the product stays below ten times 2^64 and a large exponent
        // ends the loop early.
        if (mantissa >= cap)
            return cap;
        mantissa *= 10;
    }
    return mantissa < cap ? mantissa : cap;
}

} // namespace

int64_t DecimalNumber::longLongValue() const
{
    if (m_nan)
        return 0;
    Mantissa m = integerMagnitude(m_mantissa, m_exponent);
    if (m_negative) {
        constexpr Mantissa minMagnitude = Mantissa(uint64_t(1) << 63);
        return m >= minMagnitude ? std::numeric_limits<int64_t>::min() : -int64_t(m);
    }
    return m > Mantissa(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max() : int64_t(m);
}

// Saturates instead of wrapping: 5000000000 gives 2147483647.
int32_t DecimalNumber::intValue() const
{
    int64_t v = longLongValue();
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

uint64_t DecimalNumber::unsignedLongLongValue() const
{
    if (m_nan)
        return 0;
    // A negative value converts as a C cast of its signed value would.
    if (m_negative)
        return uint64_t(longLongValue());
    Mantissa m = integerMagnitude(m_mantissa, m_exponent);
    return m > Mantissa(std::numeric_limits<uint64_t>::max()) ? std::numeric_limits<uint64_t>::max() : uint64_t(m);
}

double DecimalNumber::doubleValue() const
{
    Parts p { m_mantissa, m_exponent, m_negative, m_nan };
    return toDouble(p);
}

// Writes plain digits and no exponent: 125 with exponent -2 is "1.25".
std::string DecimalNumber::utf8Value() const
{
    if (m_nan)
        return "NaN";
    std::string digits = mantissaDigits(m_mantissa);
    std::string out = m_negative ? "-" : "";
    if (m_exponent >= 0) {
        out += digits;
        if (m_mantissa != 0)
            out.append(size_t(m_exponent), '0');
        return out;
    }
    size_t fraction = size_t(-m_exponent);
    // No digit is left for the integer part, so zeros fill the gap: 5 with exponent -3 is "0.",
    // "00" and "5".
    if (fraction >= digits.size()) {
        out += "0.";
        out.append(fraction - digits.size(), '0');
        out += digits;
    } else {
        out += digits.substr(0, digits.size() - fraction);
        out += '.';
        out += digits.substr(digits.size() - fraction);
    }
    return out;
}

Ref<String> DecimalNumber::stringValue() const
{
    return String::with(utf8Value());
}

Ref<String> DecimalNumber::description() const
{
    return stringValue();
}

void DecimalNumber::appendDescription(std::u16string& out, int) const
{
    std::string text = utf8Value();
    out.append(text.begin(), text.end());
}

int DecimalNumber::compare(const Number& otherNumber) const
{
    Ref<DecimalNumber> held = withNumber(otherNumber);
    const DecimalNumber& other = *held;
    // NaN equals NaN and sorts before every other value, which keeps the order total.
    if (m_nan || other.m_nan)
        return m_nan == other.m_nan ? OrderedSame : (m_nan ? OrderedAscending : OrderedDescending);
    bool zeroA = m_mantissa == 0, zeroB = other.m_mantissa == 0;
    int signA = zeroA ? 0 : (m_negative ? -1 : 1);
    int signB = zeroB ? 0 : (other.m_negative ? -1 : 1);
    if (signA != signB)
        return signA < signB ? OrderedAscending : OrderedDescending;
    if (signA == 0)
        return OrderedSame;
    // Same sign, both non-zero: compare magnitudes, then flip for negatives.
    int magnitude;
    int digitsA = digitCount(m_mantissa), digitsB = digitCount(other.m_mantissa);
    // Digit count plus exponent gives the place of the leading digit: 125 with exponent -2 has 1,
    // 13 with exponent 0 has 2, so 13 is larger without any scaling.
    int64_t topA = int64_t(digitsA) + m_exponent, topB = int64_t(digitsB) + other.m_exponent;
    if (topA != topB) {
        magnitude = topA < topB ? -1 : 1;
    } else {
        // Same order of magnitude: pad the shorter mantissa to the same length.
        Mantissa a = m_mantissa, b = other.m_mantissa;
        // At equal places, 1.25 and 1.3 compare as 125 and 130. Padding stops at the longer
        // length, so it stays within 38 digits.
        if (digitsA < digitsB)
            a *= pow10(digitsB - digitsA);
        else
            b *= pow10(digitsA - digitsB);
        magnitude = a < b ? -1 : (a > b ? 1 : 0);
    }
    return signA < 0 ? -magnitude : magnitude;
}

// Compares by value across number types, through the conversion in compare.
bool DecimalNumber::isEqual(const Object* other) const
{
    if (this == other)
        return true;
    auto* number = dynamic_cast<const Number*>(other);
    return number && compare(*number) == OrderedSame;
}

} // namespace platform
