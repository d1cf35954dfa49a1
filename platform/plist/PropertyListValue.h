#pragma once
// PropertyListValue: what a writer sees in an object. One classification
// for both writers, so XML and binary agree on what a property list is.

#include "platform/core/Object.h"

#include <cstdint>

namespace platform {

struct PropertyListValue {
    // BigInteger: a whole DecimalNumber beyond 64 bits, written from its digits.
    enum Kind : uint8_t { Invalid, String, Boolean, Integer, Unsigned, BigInteger, Float, Double, Date, Data, Array, Dictionary };

    Kind kind = Invalid;
    union {
        int64_t integer;
        uint64_t unsignedInteger; // Unsigned: above INT64_MAX
        double real; // Float, Double, Date
        bool boolean;
    };

    PropertyListValue()
        : integer(0)
    {
    }
    static PropertyListValue of(const Object& object);
};

} // namespace platform
