#pragma once
// What the bridges share of their value conversions, apart from anything
// an interpreter knows: the kind codes of values, the kind of a platform
// object, and the rules every conversion to the platform keeps (a kind
// error that names what it was given, a depth past which a value is taken
// for one that contains itself, the null object where a collection gets
// none, a number for a script's float).

#include "platform/core/Number.h"
#include "platform/core/Object.h"

#include <stdexcept>
#include <string>

namespace bridges {

using platform::Number;
using platform::Object;
using platform::Ref;

// Kinds of values; the number kinds carry the number bit 8.
enum FRType : int {
    FRTypeNone = 0,
    FRTypeString = 4,
    FRTypeNumber = 8,
    FRTypeInteger = 9,
    FRTypeBigInteger = 11,
    FRTypeFloat = 13,
    FRTypeData = 16,
    FRTypeDate = 32,
    FRTypeArray = 64,
    FRTypeDictionary = 128,
};

// The kind of a platform object: string, number, data, date, array or
// dictionary; none for none and for objects of any other class.
int FRTypeForNativeObject(const Ref<Object>& object);

// A script value of another kind than the conversion asks for: `got` names
// the value's class, `expected` what would do. `argument` is the 1-based
// position when the argument parser knows it, else 0.
class FRScriptTypeError : public std::runtime_error {
public:
    FRScriptTypeError(const std::string& got, const std::string& expected, int argument = 0)
        : std::runtime_error(got + ", expected " + expected)
        , m_got(got)
        , m_expected(expected)
        , m_argument(argument)
    {
    }
    const std::string& got() const { return m_got; }
    const std::string& expected() const { return m_expected; }
    int argument() const { return m_argument; }

private:
    std::string m_got;
    std::string m_expected;
    int m_argument;
};

// Held while a conversion descends into a collection. Deeper than
// MaxNesting is a value that contains itself, or one no service needs;
// either way it must not overflow the stack, so the guard throws
// std::invalid_argument instead.
class FRNestingGuard {
public:
    static constexpr int MaxNesting = 256;

    FRNestingGuard()
    {
        if (++s_depth > MaxNesting) {
            --s_depth;
            throw std::invalid_argument("value nested too deeply (or contains itself)");
        }
    }
    ~FRNestingGuard() { --s_depth; }
    FRNestingGuard(const FRNestingGuard&) = delete;
    FRNestingGuard& operator=(const FRNestingGuard&) = delete;

private:
    static inline int s_depth = 0; // the interpreter calls a bridge on one thread at a time
};

// Collections hold no none: an element or value that does not convert is
// kept as the platform null object.
Ref<Object> FRStorableObject(Ref<Object> object);

// A script's float: a decimal number, or, for a finite value beyond the
// decimal's range, a double number rather than not-a-number.
Ref<Number> FRNumberFromDouble(double value);

} // namespace bridges
