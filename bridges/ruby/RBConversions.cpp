/*
 * Converts values between Ruby and the platform's objects. FRConvertToNativeObject and
 * FRConvertToScriptObject pick a converter by type, and the array and dictionary converters call
 * them again for their elements, so nested values are handled by recursion. While an
 * FRPropertyListScope is active, an element that does not convert is an error carrying its path;
 * otherwise it becomes a null object. FRParseScriptArgument and FRConvertToNativePropertyList
 * stand at the top and add the argument position to type errors raised below them.
 */
#include "bridges/ruby/RBConversions.h"

#include "bridges/ruby/RBBoundary.h"
#include "platform/core/CalendarDate.h"
#include "platform/core/DecimalNumber.h"
#include "platform/core/Null.h"
#include "platform/core/TimeZone.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace rbferrule {

using namespace platform;
using bridges::FRNestingGuard;
using bridges::FRNumberFromDouble;
using bridges::FRStorableObject;

namespace {

// Names nil, true and false as a script writes them, since their class names (NilClass and so on)
// read badly in a message.
std::string className(VALUE value)
{
    if (NIL_P(value))
        return "nil";
    if (value == Qtrue)
        return "true";
    if (value == Qfalse)
        return "false";
    return rb_obj_classname(value);
}

// Throws without a position, as a converter does not know which argument it is working on;
// FRParseScriptArgument fills that in.
[[noreturn]] void wrongKind(VALUE value, const char* expected)
{
    throw FRScriptTypeError(className(value), expected);
}

const char* const PropertyListValues = "String, Integer, Float, Time, Array or Hash in a property list";
const char* const PropertyListKeys = "String or Symbol keys in a property list";

// A view into the Ruby string's own memory: it holds only while that string is alive and
// unchanged.
std::string_view bytesOf(VALUE string)
{
    return { RSTRING_PTR(string), size_t(RSTRING_LEN(string)) };
}

// Calls the method by name, so one redefined by the script is used. The result can therefore be of
// any class, and callers check it.
VALUE callMethod(VALUE receiver, const char* method)
{
    ID id = rb_intern(method);
    return rbProtect([&] { return rb_funcall(receiver, id, 0); });
}

// An element or a Hash value: the null object where it does not convert,
// but in a property list, which cannot hold that, an error.
Ref<Object> storable(VALUE item)
{
    // An empty result covers both nil and a value of an unsupported class, so outside a property
    // list the two look the same to the receiver.
    Ref<Object> native = FRConvertToNativeObject(item);
    if (!native && bridges::FRPropertyListScope::active())
        throw bridges::FRUnstorableValue(FRDescribeScriptValue(item), PropertyListValues);
    return FRStorableObject(native);
}

} // namespace

std::string FRDescribeScriptValue(VALUE value)
{
    // A String gets here only after its conversion failed, and the one reason for that is its
    // encoding, so the message names this instead of the class.
    if (RB_TYPE_P(value, T_STRING))
        return "a String that is not valid UTF-8";
    return className(value);
}

// A Symbol counts as no type here, so as an element it does not convert, although the dictionary
// converter accepts it as a key.
int FRTypeForScriptObject(VALUE value)
{
    switch (rb_type(value)) {
    case T_FIXNUM:
        return FRTypeInteger;
    case T_STRING:
        return FRTypeString;
    case T_BIGNUM:
        return FRTypeBigInteger;
    case T_FLOAT:
        return FRTypeFloat;
    case T_ARRAY:
        return FRTypeArray;
    case T_HASH:
        return FRTypeDictionary;
    case T_NIL:
    case T_TRUE:
    case T_FALSE:
    case T_SYMBOL:
        return FRTypeNone;
    default:
        // Compares the exact class, so an instance of a subclass of Time does not count as a date
        // here, while FRConvertToNativeDate called directly takes one. The test for special
        // constants comes first because those are not heap objects.
        return !RB_SPECIAL_CONST_P(value) && rb_obj_class(value) == rb_cTime ? FRTypeDate : FRTypeNone;
    }
}

Ref<Object> FRConvertToNativeObject(VALUE value)
{
    switch (FRTypeForScriptObject(value)) {
    case FRTypeString:
        return FRConvertToNativeString(value);
    case FRTypeInteger:
    case FRTypeBigInteger:
    case FRTypeFloat:
        return FRConvertToNativeNumber(value);
    case FRTypeArray:
        return FRConvertToNativeArray(value);
    case FRTypeDictionary:
        return FRConvertToNativeDictionary(value);
    case FRTypeDate:
        return FRConvertToNativeDate(value);
    default:
        return {};
    }
}

// Empty for nil and also for bytes that are not UTF-8, so a caller that must tell them apart has
// to look at the value. Only the bytes count, not the encoding Ruby has on record for the string.
Ref<String> FRConvertToNativeString(VALUE value)
{
    if (NIL_P(value))
        return {};
    if (!RB_TYPE_P(value, T_STRING))
        wrongKind(value, "String or nil");
    return String::fromUTF8(bytesOf(value)); // none for text that is not UTF-8
}

Ref<Number> FRConvertToNativeNumber(VALUE value)
{
    if (NIL_P(value))
        return {};
    switch (rb_type(value)) {
    case T_FIXNUM:
        return DecimalNumber::withLongLong(FIX2LONG(value));
    case T_FLOAT:
        return FRNumberFromDouble(RFLOAT_VALUE(value));
    case T_BIGNUM: {
        // A big integer travels as decimal text, since it does not fit a long; producing the text
        // may raise, hence rbProtect.
        VALUE text = rbProtect([&] { return rb_big2str(value, 10); });
        auto number = bridges::FRNumberFromIntegerText(bytesOf(text));
        // bytesOf gave out a pointer into text, which the compiler may consider finished by then;
        // this keeps the garbage collector from freeing it before the number is read.
        RB_GC_GUARD(text);
        return number;
    }
    default:
        wrongKind(value, "Integer, Float or nil");
    }
}

Ref<Data> FRConvertToNativeData(VALUE value)
{
    if (NIL_P(value))
        return {};
    if (!RB_TYPE_P(value, T_STRING))
        wrongKind(value, "String or nil");
    // Takes the bytes as they are, so unlike the text converter it accepts a String that is not
    // UTF-8.
    return Data::withBytes(bytesOf(value));
}

Ref<Array> FRConvertToNativeArray(VALUE value)
{
    if (NIL_P(value))
        return {};
    if (!RB_TYPE_P(value, T_ARRAY))
        wrongKind(value, "Array or nil");
    // Stays in force during the loop and so covers the nested conversions. A Ruby array can
    // contain itself, and the recursion alone would then have no end.
    FRNestingGuard nesting;
    // Converting an element may run the script's code, such as a redefined to_f, which may change
    // the array. Elements added meanwhile are ignored, and for removed ones rb_ary_entry gives nil
    // instead of reading past the end.
    long count = RARRAY_LEN(value); // read once
    auto array = MutableArray::withCapacity(size_t(count));
    for (long i = 0; i < count; ++i) {
        try {
            array->addObject(storable(rb_ary_entry(value, i)));
        } catch (const bridges::FRUnstorableValue& e) {
            // Each level adds its own step while the error travels outwards: for nil in [1, [nil]]
            // the inner call adds [0] and the outer one [1], which names the place as [1][0].
            throw e.inside("[" + std::to_string(i) + "]");
        }
    }
    return array;
}

Ref<Dictionary> FRConvertToNativeDictionary(VALUE value)
{
    if (NIL_P(value))
        return {};
    if (!RB_TYPE_P(value, T_HASH))
        wrongKind(value, "Hash or nil");
    FRNestingGuard nesting;
    // Works from a list of keys rather than iterating over the Hash, so the script's code run by a
    // conversion cannot disturb an iteration.
    VALUE keys = callMethod(value, "keys");
    if (!RB_TYPE_P(keys, T_ARRAY))
        wrongKind(keys, "Array from Hash#keys");
    auto dictionary = MutableDictionary::dictionary();
    for (long i = 0; i < RARRAY_LEN(keys); ++i) {
        VALUE key = rb_ary_entry(keys, i);
        // A Symbol key stands for its name; other keys that do not convert
        // (nil, true, false) cannot be stored and their entries are left out,
        // except from a property list, which is told (it takes string keys only).
        Ref<Object> nativeKey = RB_SYMBOL_P(key) ? Ref<Object>(FRConvertToNativeString(rb_sym2str(key))) : FRConvertToNativeObject(key);
        if (bridges::FRPropertyListScope::active() && !as<String>(nativeKey)) {
            std::string what = RB_TYPE_P(key, T_STRING) || RB_SYMBOL_P(key) ? "a Hash with a key that is not valid UTF-8"
                : NIL_P(key) || key == Qtrue || key == Qfalse           ? "a Hash with the key " + className(key)
                                                                        : "a Hash with a key of class " + className(key);
            throw bridges::FRUnstorableValue(what, PropertyListKeys);
        }
        if (!nativeKey)
            continue;
        // The lookup may run a key's own hash and eql? methods or the Hash's default block, all of
        // which can raise.
        VALUE item = rbProtect([&] { return rb_hash_aref(value, key); });
        try {
            // The keys :a and "a" are two in Ruby but one here, so both values are set under the
            // same native key, in the order of keys.
            dictionary->setObject_forKey(storable(item), nativeKey);
        } catch (const bridges::FRUnstorableValue& e) {
            throw e.inside(bridges::FRKeyStep(nativeKey));
        }
    }
    RB_GC_GUARD(keys);
    return dictionary;
}

Ref<Date> FRConvertToNativeDate(VALUE value)
{
    if (NIL_P(value))
        return {};
    // Immediate values are ruled out before the class is asked. Subclasses of Time pass.
    if (RB_SPECIAL_CONST_P(value) || !RTEST(rb_obj_is_kind_of(value, rb_cTime)))
        wrongKind(value, "Time or nil");
    VALUE seconds = callMethod(value, "to_f");
    // to_f is an ordinary method that a script can redefine, and RFLOAT_VALUE on anything but a
    // Float would read the wrong memory.
    if (!RB_FLOAT_TYPE_P(seconds))
        wrongKind(seconds, "Float from Time#to_f");
    return CalendarDate::dateWithTimeIntervalSince1970_timeZone(RFLOAT_VALUE(seconds), TimeZone::UTC());
}

VALUE FRConvertToScriptObject(const Ref<Object>& object)
{
    switch (FRTypeForNativeObject(object)) {
    case FRTypeString:
        return FRConvertToScriptString(object);
    case FRTypeNumber:
        return FRConvertToScriptNumber(object);
    case FRTypeData:
        return FRConvertToScriptData(object);
    case FRTypeDate:
        return FRConvertToScriptDate(object);
    case FRTypeArray:
        return FRConvertToScriptArray(object);
    case FRTypeDictionary:
        return FRConvertToScriptDictionary(object);
    default:
        return Qnil;
    }
}

// An object of another kind gives an empty string. The data, array and dictionary converters
// likewise give an empty value, while those for numbers and dates give nil.
VALUE FRConvertToScriptString(const Ref<Object>& object)
{
    auto* string = as<String>(object);
    if (!string)
        return rb_utf8_str_new("", 0);
    std::string utf8 = string->utf8(); // lone surrogates become U+FFFD
    return rb_utf8_str_new(utf8.data(), long(utf8.size()));
}

VALUE FRConvertToScriptNumber(const Ref<Object>& object)
{
    auto* number = as<Number>(object);
    if (!number)
        return Qnil;
    // Must come before the switch, where 'q' goes through longLongValue and 2**70 could not be
    // held. A decimal number with another type code goes on to the switch.
    if (number->objCType() == 'q' && as<DecimalNumber>(object)) {
        // An integer beyond 64 bits, as a property list reads one: its text.
        std::string text = number->stringValue()->utf8();
        return rbProtect([&] { return rb_cstr_to_inum(text.c_str(), 10, 0); });
    }
    switch (number->objCType()) {
    case 'c': case 'C': case 's': case 'S': case 'i': case 'I': case 'l': case 'L': case 'q':
        return LL2NUM(number->longLongValue());
    case 'Q':
        return ULL2NUM(number->unsignedLongLongValue());
    case 'd':
        return DBL2NUM(number->doubleValue());
    case 'f':
        // The float's own shortest text, read as a double: 0.1f gives 0.1.
        return DBL2NUM(std::strtod(number->stringValue()->utf8().c_str(), nullptr));
    default:
        return Qnil;
    }
}

VALUE FRConvertToScriptData(const Ref<Object>& object)
{
    auto* data = as<Data>(object);
    if (!data)
        return rb_str_new("", 0);
    return rb_str_new(reinterpret_cast<const char*>(data->bytes()), long(data->length()));
}

VALUE FRConvertToScriptDate(const Ref<Object>& object)
{
    auto* date = as<Date>(object);
    if (!date)
        return Qnil;
    auto calendar = CalendarDate::dateWithTimeIntervalSince1970_timeZone(date->timeIntervalSince1970(), TimeZone::GMT());
    // The arguments of Time.utc: year, month, day, hour, minute, second and microseconds. The last
    // is zero, so a fraction is dropped: 1234567890.75 becomes 2009-02-13 23:31:30 UTC.
    VALUE args[7] = {
        LL2NUM(calendar->yearOfCommonEra()),
        INT2FIX(calendar->monthOfYear()),
        INT2FIX(calendar->dayOfMonth()),
        INT2FIX(calendar->hourOfDay()),
        INT2FIX(calendar->minuteOfHour()),
        INT2FIX(calendar->secondOfMinute()),
        INT2FIX(0),
    };
    ID utc = rb_intern("utc");
    return rbProtect([&] { return rb_funcallv(rb_cTime, utc, 7, args); });
}

VALUE FRConvertToScriptArray(const Ref<Object>& object)
{
    auto* array = as<Array>(object);
    if (!array)
        return rb_ary_new();
    FRNestingGuard nesting;
    VALUE result = rb_ary_new_capa(long(array->count()));
    for (const auto& item : *array)
        rb_ary_push(result, FRConvertToScriptObject(item));
    return result;
}

VALUE FRConvertToScriptDictionary(const Ref<Object>& object)
{
    auto* dictionary = as<Dictionary>(object);
    VALUE result = rb_hash_new();
    if (!dictionary)
        return result;
    FRNestingGuard nesting;
    for (const auto& [key, item] : *dictionary) {
        // Keys are text in UTF-8, the platform's 8-bit encoding here; a key
        // that is not a string is known by its description.
        auto* keyString = as<String>(key);
        std::string text = keyString ? keyString->utf8() : key->descriptionUTF8();
        VALUE rubyKey = rb_utf8_str_new(text.data(), long(text.size()));
        // Two keys with the same text, such as a string and another object whose description
        // equals it, end up as one entry, and the one set later wins.
        rb_hash_aset(result, rubyKey, FRConvertToScriptObject(item));
    }
    return result;
}

VALUE FRScriptNullObject() { return Qnil; }

// Looks at the low eight bits only: 1 and -1 give true, while 256 gives false.
VALUE FRScriptBoolObject(int flag) { return (flag & 0xFF) ? Qtrue : Qfalse; }

VALUE FRScriptIntObject(int32_t value) { return INT2NUM(value); }

int FRIsNull(VALUE value) { return NIL_P(value) ? 1 : 0; }

// nil as the whole value is no error and gives an empty reference; only nil inside an Array or
// Hash is refused.
Ref<Object> FRConvertToNativePropertyList(VALUE value, int position)
{
    if (NIL_P(value))
        return {};
    // Has to be in place before the conversion starts, because the element converters ask for it,
    // and it ends with this function whether that returns or throws.
    bridges::FRPropertyListScope scope;
    try {
        Ref<Object> native = FRConvertToNativeObject(value);
        if (!native)
            throw bridges::FRUnstorableValue(FRDescribeScriptValue(value), PropertyListValues);
        return native;
    } catch (const FRScriptTypeError& e) {
        throw FRScriptTypeError(e.got(), e.expected(), position);
    }
}

// Returns false only for a letter that stands for no argument. A slot of kind Skip returns true
// without looking at the value, so a wrong type goes unreported there.
bool FRParseScriptArgument(char letter, VALUE value, const FRArgumentSlot& slot, int position)
{
    using K = FRArgumentSlot;
    K::Kind wanted = K::kindOfLetter(letter);
    if (wanted == K::Skip)
        return false;
    if (slot.kind() == K::Skip)
        return true;
    // A mismatch between the format and the slots is a mistake in the calling C++ code, not in the
    // script. It must be caught before the casts below, which rely on the slot having the wanted
    // type.
    if (slot.kind() != wanted)
        throw std::logic_error(std::string("argument slot does not fit the format letter ") + letter);
    try {
        switch (wanted) {
        case K::String: *slot.target<Ref<String>>() = FRConvertToNativeString(value); break;
        case K::Data: *slot.target<Ref<Data>>() = FRConvertToNativeData(value); break;
        case K::Array: *slot.target<Ref<Array>>() = FRConvertToNativeArray(value); break;
        case K::Dictionary: *slot.target<Ref<Dictionary>>() = FRConvertToNativeDictionary(value); break;
        case K::Number: *slot.target<Ref<Number>>() = FRConvertToNativeNumber(value); break;
        case K::Date: *slot.target<Ref<Date>>() = FRConvertToNativeDate(value); break;
        case K::Object: *slot.target<Ref<Object>>() = FRConvertToNativeObject(value); break;
        // Only true itself sets the flag: 1 or "yes" gives false, and no value raises.
        case K::Flag: *slot.target<bool>() = value == Qtrue; break;
        case K::Skip: break;
        }
    } catch (const FRScriptTypeError& e) {
        // An error that already has a position passes on unchanged; one from a converter has 0 and
        // is thrown anew with this argument's number.
        if (e.argument())
            throw;
        throw FRScriptTypeError(e.got(), e.expected(), position);
    }
    return true;
}

} // namespace rbferrule
