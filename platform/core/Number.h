#pragma once
// Number: a numeric value that keeps its element type code, as the platform's
// numbers do: c C s S i I l L q Q f d. Booleans are 'c' and are the two
// shared objects Number::yes() and Number::no(), so property lists keep them
// apart from small integers. DecimalNumber (DecimalNumber.h) derives from it.

#include "platform/core/Object.h"

#include <cstdint>

namespace platform {

class Number : public Object {
public:
    static Ref<Number> withBool(bool v);
    static const Ref<Number>& yes();
    static const Ref<Number>& no();
    static Ref<Number> withChar(int8_t v) { return make<Number>('c', int64_t(v)); }
    static Ref<Number> withUnsignedChar(uint8_t v) { return make<Number>('C', int64_t(v)); }
    static Ref<Number> withShort(int16_t v) { return make<Number>('s', int64_t(v)); }
    static Ref<Number> withUnsignedShort(uint16_t v) { return make<Number>('S', int64_t(v)); }
    static Ref<Number> withInt(int32_t v) { return make<Number>('i', int64_t(v)); }
    static Ref<Number> withUnsignedInt(uint32_t v) { return make<Number>('I', int64_t(v)); }
    static Ref<Number> withLong(long v) { return make<Number>('q', int64_t(v)); }
    static Ref<Number> withLongLong(int64_t v) { return make<Number>('q', v); }
    static Ref<Number> withUnsignedLongLong(uint64_t v);
    static Ref<Number> withFloat(float v) { return make<Number>('f', double(v)); }
    static Ref<Number> withDouble(double v) { return make<Number>('d', v); }
    static Ref<Number> withInteger(int64_t v) { return make<Number>('q', v); }

    Number(char type, int64_t v);
    Number(char type, double v);

    // The element type code, one letter.
    char objCType() const { return m_type; }
    bool isBoolean() const { return m_isBool; }
    bool isFloatingPoint() const { return m_type == 'f' || m_type == 'd'; }
    bool isUnsigned() const { return m_type == 'C' || m_type == 'S' || m_type == 'I' || m_type == 'L' || m_type == 'Q'; }

    virtual bool boolValue() const;
    virtual int32_t intValue() const;
    virtual int64_t longLongValue() const;
    virtual uint64_t unsignedLongLongValue() const;
    virtual double doubleValue() const;
    float floatValue() const { return float(doubleValue()); }
    // Decimal text: "3", "-7", "2.5", "1e+100"; booleans as "1"/"0".
    virtual Ref<String> stringValue() const;

    virtual int compare(const Number& other) const;
    bool isEqualToNumber(const Number& other) const { return compare(other) == OrderedSame; }

    bool isEqual(const Object* other) const override;
    size_t hash() const override;
    Ref<String> description() const override;
    void appendDescription(std::u16string& out, int indent) const override;

protected:
    Number(char type, bool isBool, int64_t i, double d);
    char m_type;
    bool m_isBool = false;
    union {
        int64_t m_int;
        uint64_t m_uint;
        double m_double;
    };
};

} // namespace platform
