#pragma once
// The script-callable functions of Perlink, as one table in registration
// order: full name, number of arguments, the die message for another number,
// and the body. Perlink.cpp registers every entry with one dispatcher.

#include "bridges/perl/PerlConversion.h"

#include <span>

namespace perlink {

// The arguments of one call, converted on demand; a value of the wrong kind
// raises ArgumentError naming its position.
class ScriptArguments {
public:
    ScriptArguments(pTHX_ SV** first)
        : m_perl(aTHX)
        , m_first(first)
    {
    }

    Ref<String> string(int index) const;
    Ref<Number> number(int index) const;
    Ref<Data> data(int index) const;
    Ref<Array> array(int index) const;
    Ref<Dictionary> dictionary(int index) const;
    // The truth of the number conversion: absent or zero is false.
    bool flag(int index) const;
    // The script's own value, for an error that names it.
    SV* value(int index) const { return m_first[index]; }

private:
    PerlInterpreter* m_perl;
    SV** m_first;
};

class ArgumentError : public std::runtime_error {
public:
    ArgumentError(int position, const std::string& what)
        : std::runtime_error("argument " + std::to_string(position) + " " + what)
    {
    }
};

struct PerlinkFunction {
    const char* name;
    int arity;
    const char* usage;
    // A new SV for the first return slot, or nullptr to return nothing.
    SV* (*body)(pTHX_ const ScriptArguments& args);
};

std::span<const PerlinkFunction> perlinkFunctions();

} // namespace perlink
