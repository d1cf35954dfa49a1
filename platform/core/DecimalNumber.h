#pragma once
// DecimalNumber: a decimal value of up to 38 significant digits with a
// decimal exponent (-128 to 127) and a sign, or the not-a-number value.
// Values are kept normalised (no trailing zeros in the mantissa), so "1.10"
// and "1.1" are the same number and print as "1.1". Integers print in full,
// never in exponent notation: 2**70 prints "1180591620717411303424".
//
// Its element type is 'd', except for the integers that property lists read
// beyond 64 bits ('q', integerWithString), and it remembers whether it was
// made from a double (isFloatingValue): neither changes its value, both tell
// a writer or a script whether it stands for an integer or a real.
//
// Ordering: the not-a-number value compares lower than every number and the
// same as itself, so sorting and version comparison stay total.

#include "platform/core/Number.h"

#include <cstdint>
#include <string_view>

namespace platform {

class String;

class DecimalNumber : public Number {
public:
    using Mantissa = unsigned __int128;
    static constexpr int MaxDigits = 38;
    static constexpr int MinExponent = -128;
    static constexpr int MaxExponent = 127;

    // The platform's reader with "." as the decimal point: leading whitespace,
    // an optional sign, digits, an optional fraction, an optional exponent
    // ("e" or "E", optional sign, digits); reading stops at the first character
    // that does not fit. Text without digits, or a value beyond the exponent
    // range, gives not-a-number. Digits past the 38th are rounded half up.
    static Ref<DecimalNumber> decimalNumberWithString(const String& text);
    static Ref<DecimalNumber> decimalNumberWithString(std::u16string_view text);
    // mantissa * 10^exponent, negated when isNegative.
    static Ref<DecimalNumber> decimalNumberWithMantissa_exponent_isNegative(uint64_t mantissa, int exponent, bool isNegative);
    static Ref<DecimalNumber> withLongLong(int64_t v);
    static Ref<DecimalNumber> withUnsignedLongLong(uint64_t v);
    // The shortest decimal text that reads back as the same double, so 0.1
    // becomes exactly 0.1. Infinities and NaN give not-a-number. The result
    // is a floating value, even when it is whole (1.0 gives 1).
    static Ref<DecimalNumber> withDouble(double v);
    // An optional sign and decimal digits, nothing else, as an integer of
    // element type 'q'. none when the number has more than 38 significant
    // digits or is beyond the exponent range: it is exact or nothing.
    static Ref<DecimalNumber> integerWithString(std::string_view text);
    // The value of any Number (a DecimalNumber is answered as it is).
    static Ref<DecimalNumber> withNumber(const Number& number);
    static const Ref<DecimalNumber>& notANumber();
    static const Ref<DecimalNumber>& zero();
    static const Ref<DecimalNumber>& one();

    // Normalises; an exponent beyond the range gives not-a-number after as
    // many digits as fit are moved into the mantissa (or zero for underflow).
    DecimalNumber(bool isNegative, Mantissa mantissa, int64_t exponent);

    bool isNotANumber() const { return m_nan; }
    // Made from a double (withDouble), so a real rather than an integer.
    bool isFloatingValue() const { return m_floating; }
    // A number without a fraction; not-a-number is not.
    bool isIntegral() const { return !m_nan && m_exponent >= 0; }
    bool isNegative() const { return m_negative; }
    Mantissa mantissa() const { return m_mantissa; }
    int exponent() const { return m_exponent; }

    bool boolValue() const override;
    // Integer part, truncated toward zero, saturated at the type's range;
    // 0 for not-a-number.
    int32_t intValue() const override;
    int64_t longLongValue() const override;
    uint64_t unsignedLongLongValue() const override;
    // Correctly rounded; NaN for not-a-number.
    double doubleValue() const override;
    // "2.5", "-0.001", "100", "NaN".
    Ref<String> stringValue() const override;
    std::string utf8Value() const;

    // -1, 0 or 1; a plain Number is compared by its exact value.
    int compare(const Number& other) const override;

    bool isEqual(const Object* other) const override;
    // hash() is Number's: it hashes the double value, as for plain numbers.
    Ref<String> description() const override;
    void appendDescription(std::u16string& out, int indent) const override;

private:
    struct Parts {
        Mantissa mantissa = 0;
        int exponent = 0;
        bool negative = false;
        bool nan = false;
    };
    DecimalNumber(Parts parts, char type, bool floating);
    static Parts normalise(bool negative, Mantissa mantissa, int64_t exponent);
    static Parts parse(std::u16string_view text);
    static double toDouble(const Parts& parts);
    static Ref<DecimalNumber> adopt(Parts parts, char type = 'd', bool floating = false);

    Mantissa m_mantissa;
    int m_exponent;
    bool m_negative;
    bool m_nan;
    bool m_floating;
};

} // namespace platform
