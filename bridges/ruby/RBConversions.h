#pragma once
// Values between Ruby and the platform: a classification by kind in both
// directions, one conversion per kind each way, the general conversions that
// classify and dispatch, and the argument parser of the module functions.
//
// The conversions to the platform check the kind of what they are given: a
// value of another kind than asked for throws FRScriptTypeError (the module
// boundary turns it into a Ruby TypeError), never a misread value. Nothing
// here raises a Ruby exception itself: a Ruby method that fails while being
// called (to_s, Time.utc, ...) is carried out as RBRubyError and re-raised at
// the boundary, so no C++ frame is ever skipped by a longjmp.

#include "bridges/common/FRArgumentSlot.h"
#include "bridges/common/FRValueTypes.h"
#include "platform/core/Array.h"
#include "platform/core/Data.h"
#include "platform/core/Date.h"
#include "platform/core/Dictionary.h"
#include "platform/core/Number.h"
#include "platform/core/String.h"

#include <ruby.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace rbferrule {

using platform::Ref;

// The kinds of values, the kind of a platform object and the kind error
// are the bridges' common ones.
using bridges::FRScriptTypeError;
using bridges::FRType;
using bridges::FRTypeForNativeObject;
using enum bridges::FRType;

// A Ruby exception raised by a Ruby method we called; its object is in the
// interpreter's error info and `state` is the tag to re-raise it with.
struct RBRubyError {
    int state;
};

int FRTypeForScriptObject(VALUE value);

Ref<platform::Object> FRConvertToNativeObject(VALUE value);
Ref<platform::String> FRConvertToNativeString(VALUE value);
Ref<platform::Number> FRConvertToNativeNumber(VALUE value);
Ref<platform::Data> FRConvertToNativeData(VALUE value);
Ref<platform::Array> FRConvertToNativeArray(VALUE value);
Ref<platform::Dictionary> FRConvertToNativeDictionary(VALUE value);
Ref<platform::Date> FRConvertToNativeDate(VALUE value);

VALUE FRConvertToScriptObject(const Ref<platform::Object>& object);
VALUE FRConvertToScriptString(const Ref<platform::Object>& object);
VALUE FRConvertToScriptNumber(const Ref<platform::Object>& object);
VALUE FRConvertToScriptData(const Ref<platform::Object>& object);
VALUE FRConvertToScriptArray(const Ref<platform::Object>& object);
VALUE FRConvertToScriptDictionary(const Ref<platform::Object>& object);
VALUE FRConvertToScriptDate(const Ref<platform::Object>& object);

// The general conversion for a property list (a pasteboard's writeArray):
// what a property list cannot hold (nil or true inside a collection, a
// Symbol, a key that is no String) throws FRScriptTypeError naming it, its
// place and the argument `position`, instead of becoming the null object or
// being left out. nil itself gives none.
Ref<platform::Object> FRConvertToNativePropertyList(VALUE value, int position);

// How an error names a value: its class, nil, true or false, or a String
// that is not valid UTF-8 (the one String that does not convert).
std::string FRDescribeScriptValue(VALUE value);

VALUE FRScriptNullObject();
VALUE FRScriptBoolObject(int flag);
VALUE FRScriptIntObject(int32_t value);
int FRIsNull(VALUE value);

// Where FRParseScriptArguments stores one converted value. A none slot
// (nullptr) skips its value.
using bridges::FRArgumentSlot;

// One letter of the format: converts `value` into `slot`. Letters outside
// "sbldntof" consume nothing and answer false.
bool FRParseScriptArgument(char letter, VALUE value, const FRArgumentSlot& slot, int position);

namespace detail {
inline void parseArguments(const char*, int) { }

template<typename Slot, typename... Rest>
void parseArguments(const char* format, int position, VALUE value, Slot&& slot, Rest&&... rest)
{
    // A letter outside the table is skipped without taking a pair.
    while (*format && !FRParseScriptArgument(*format, value, FRArgumentSlot(slot), position))
        ++format;
    if (!*format)
        return;
    parseArguments(format + 1, position + 1, std::forward<Rest>(rest)...);
}
} // namespace detail

// FRParseScriptArguments("lss", files, &nativeFiles, source, &nativeSource, ...):
// one letter per script value, each followed by the address to store into.
//   s String   b Data        l Array    d Dictionary
//   n Number   t Date        o the value's own kind
//   f flag: true exactly for Ruby true
template<typename... Pairs>
void FRParseScriptArguments(const char* format, Pairs&&... pairs)
{
    static_assert(sizeof...(Pairs) % 2 == 0, "one address for every value");
    detail::parseArguments(format, 1, std::forward<Pairs>(pairs)...);
}

} // namespace rbferrule
