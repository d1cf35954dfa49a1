/*
 * Sorts an object into the kind a writer should emit and copies out its number, flag or time. The
 * type is found with dynamic_cast; decimals go on to ofDecimal(), which picks the first of
 * Integer, Unsigned and BigInteger that holds a whole value. Strings, data, arrays and
 * dictionaries get a kind but no payload, so the caller takes their content from the object
 * itself.
 */
#include "platform/plist/PropertyListValue.h"

#include "platform/core/Array.h"
#include "platform/core/Data.h"
#include "platform/core/Date.h"
#include "platform/core/DecimalNumber.h"
#include "platform/core/Dictionary.h"
#include "platform/core/Number.h"
#include "platform/core/String.h"

namespace platform {

// A decimal made from a double is a real, whatever its value, so it comes
// back as one; any other whole decimal is an integer of whatever size, and
// the rest reals.
static PropertyListValue ofDecimal(const DecimalNumber& n)
{
    PropertyListValue v;
    if (n.isIntegral() && !n.isFloatingValue()) {
        unsigned __int128 m = n.mantissa();
        // Scales the mantissa by its exponent, so 5 with exponent 3 becomes 5000. m is at most
        // UINT64_MAX before each multiplication, so the product fits in 128 bits, and the loop
        // ends once it passes 64.
        bool fits = m <= UINT64_MAX;
        for (int i = 0; i < n.exponent() && fits; ++i) {
            m *= 10;
            fits = m <= UINT64_MAX;
        }
        if (fits && !n.isNegative()) {
            v.kind = m > uint64_t(INT64_MAX) ? PropertyListValue::Unsigned : PropertyListValue::Integer;
            v.unsignedInteger = uint64_t(m);
            return v;
        }
        // The negative range reaches one further, to 2^63; negating in 128 bits lets INT64_MIN
        // through without overflow.
        if (fits && m <= (unsigned __int128)(uint64_t(INT64_MAX)) + 1) {
            v.kind = PropertyListValue::Integer;
            v.integer = int64_t(-static_cast<__int128>(m));
            return v;
        }
        v.kind = PropertyListValue::BigInteger;
        return v;
    }
    v.kind = PropertyListValue::Double;
    v.real = n.doubleValue();
    return v;
}

// The casts need the word class because the enumerators hide the classes of the same name here.
PropertyListValue PropertyListValue::of(const Object& object)
{
    PropertyListValue v;
    // Strings come first: they are the most common value and key.
    if (dynamic_cast<const class String*>(&object)) {
        v.kind = String;
    } else if (auto* n = dynamic_cast<const Number*>(&object)) {
        if (auto* d = dynamic_cast<const DecimalNumber*>(n))
            return ofDecimal(*d);
        if (n->isBoolean()) {
            v.kind = Boolean;
            v.boolean = n->boolValue();
        } else if (n->isFloatingPoint()) {
            v.kind = n->objCType() == 'f' ? Float : Double;
            v.real = n->doubleValue();
        } else if (n->objCType() == 'Q' && n->unsignedLongLongValue() > uint64_t(INT64_MAX)) {
            v.kind = Unsigned;
            v.unsignedInteger = n->unsignedLongLongValue();
        } else {
            // A 'Q' number up to INT64_MAX lands here too, so 5 is an Integer whether stored
            // signed or unsigned.
            v.kind = Integer;
            v.integer = n->longLongValue();
        }
    } else if (auto* date = dynamic_cast<const class Date*>(&object)) {
        v.kind = Date;
        v.real = date->timeIntervalSinceReferenceDate();
    } else if (dynamic_cast<const class Data*>(&object)) {
        v.kind = Data;
    } else if (dynamic_cast<const class Array*>(&object)) {
        v.kind = Array;
    } else if (dynamic_cast<const class Dictionary*>(&object)) {
        v.kind = Dictionary;
    }
    return v;
}

} // namespace platform
