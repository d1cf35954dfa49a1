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
#include <string_view>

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

// Open while a script value is converted for a property list, which holds
// neither the null object nor keys other than strings: there the
// conversions throw FRUnstorableValue where they would otherwise keep the
// null object or leave an entry out, so nothing is lost in silence.
class FRPropertyListScope {
public:
    FRPropertyListScope() : m_outer(s_active) { s_active = true; }
    ~FRPropertyListScope() { s_active = m_outer; }
    FRPropertyListScope(const FRPropertyListScope&) = delete;
    FRPropertyListScope& operator=(const FRPropertyListScope&) = delete;
    static bool active() { return s_active; }

private:
    bool m_outer;
    static inline bool s_active = false; // one thread at a time, as FRNestingGuard
};

// A value a property list cannot hold: `what` describes it as the script
// sees it ("nil", "a Hash with the key nil"), `where` is its place in the
// argument ("[1][\"a\"]"), built outward by each collection the
// conversion leaves (inside). A kind error, so the bridges raise it as one.
class FRUnstorableValue : public FRScriptTypeError {
public:
    FRUnstorableValue(const std::string& what, const std::string& expected, const std::string& where = {})
        : FRScriptTypeError(where.empty() ? what : what + " at " + where, expected)
        , m_what(what)
        , m_where(where)
    {
    }
    // The same value, one collection further out: `step` is its place there.
    FRUnstorableValue inside(const std::string& step) const { return FRUnstorableValue(m_what, expected(), step + m_where); }

private:
    std::string m_what;
    std::string m_where;
};

// The step of a dictionary key in a place: ["name"], cut short when long.
std::string FRKeyStep(const Ref<Object>& key);

// A script's float: a decimal number of the same value, which remembers that
// it came from a float; a double number where the decimal cannot hold the
// value exactly (-0.0, below about 1e-128, beyond about 1e165, not-a-number).
Ref<Number> FRNumberFromDouble(double value);

// A script integer beyond 64 bits, from its decimal text: the decimal number
// of exactly that value. Throws std::range_error when 38 significant digits
// and the exponent range do not hold it.
Ref<Number> FRNumberFromIntegerText(std::string_view text);

} // namespace bridges
