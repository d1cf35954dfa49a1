#pragma once
// The Perl conversion set: script values (SVs) to platform objects and back.
//
// A value counts as absent by the null rule (FRIsNull): no scalar, a false
// plain scalar (undef, "", "0", 0, 0.0) or a reference to a false one.
// Conversions to the platform answer none for an absent value; a value of
// another kind than asked for (a plain string where an array reference is
// asked for) raises ScriptValueError, which the calling function turns into
// a die once its platform objects are released. Inside an array or hash an
// absent value is the null object and an absent key drops its entry, but
// while a pasteboard write converts its value (bridges::FRPropertyListScope)
// either raises UnstorableValue, as a property list cannot hold them.
//
// Values given to the conversions have had their get-magic run by whoever
// fetched them; the conversions read them without magic.

#include "bridges/common/FRValueTypes.h"
#include "bridges/perl/PerlHeaders.h"

#include <stdexcept>

namespace perlink {

using platform::Array;
using platform::Data;
using platform::Dictionary;
using platform::Number;
using platform::Object;
using platform::Ref;
using platform::String;

// The kinds of values and the kind of a platform object are the bridges'
// common ones.
using bridges::FRType;
using bridges::FRTypeForNativeObject;
using enum bridges::FRType;

// A script value of the wrong kind for its conversion; what() completes
// "argument N ..." ("must be a reference to an array, not a plain scalar").
class ScriptValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A value that a property list cannot hold, met while a pasteboard write
// converts its value (bridges::FRPropertyListScope open): where other uses
// keep the null object or drop the entry, the write is refused instead, so
// nothing is lost in silence. what() completes "argument N ..." with the
// value, its place and why: "holds undef at [1]: ...".
class UnstorableValue : public ScriptValueError {
public:
    UnstorableValue(const std::string& what, const std::string& why, const std::string& where = {})
        : ScriptValueError("holds " + what + (where.empty() ? "" : " at " + where) + ": " + why)
        , m_what(what)
        , m_why(why)
        , m_where(where)
    {
    }
    // The same value, one collection further out: `step` is its place there.
    UnstorableValue inside(const std::string& step) const { return UnstorableValue(m_what, m_why, step + m_where); }

private:
    std::string m_what;
    std::string m_why;
    std::string m_where;
};

// How an error names a script value: "undef", "the empty string", "the
// number 0", "the string \"x\"", "a code reference", "an object of class X".
std::string FRDescribeScriptValue(pTHX_ SV* value);

int FRTypeForScriptObject(pTHX_ SV* value);
int FRIsNull(pTHX_ SV* value);

Ref<Object> FRConvertToNativeObject(pTHX_ SV* value);
Ref<String> FRConvertToNativeString(pTHX_ SV* value);
Ref<Number> FRConvertToNativeNumber(pTHX_ SV* value);
Ref<Data> FRConvertToNativeData(pTHX_ SV* value);
Ref<Array> FRConvertToNativeArray(pTHX_ SV* value);
Ref<Dictionary> FRConvertToNativeDictionary(pTHX_ SV* value);

// Each answers a new SV (reference count 1) that the caller owns.
SV* FRConvertToScriptObject(pTHX_ const Ref<Object>& object);
SV* FRConvertToScriptString(pTHX_ const Ref<Object>& object);
SV* FRConvertToScriptNumber(pTHX_ const Ref<Object>& object);
SV* FRConvertToScriptData(pTHX_ const Ref<Object>& object);
SV* FRConvertToScriptArray(pTHX_ const Ref<Object>& object);
SV* FRConvertToScriptDictionary(pTHX_ const Ref<Object>& object);

// The interpreter's shared undefined value (not owned, never freed).
SV* FRScriptNullObject(pTHX);
SV* FRScriptBoolObject(pTHX_ int flag);
SV* FRScriptIntObject(pTHX_ int32_t value);

// $Perlink::<name>, created when missing.
void FRAssignIntegerConstant(pTHX_ const String& name, int value);
void FRAssignStringConstant(pTHX_ const String& name, const String& value);

} // namespace perlink
