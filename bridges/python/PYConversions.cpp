/*
 * Converts values between Python objects and platform objects in both directions, raising C++
 * exceptions where that fails. PYConvertToNativeObject and PYConvertToScriptObject choose a
 * converter by the value's type, and the container converters call back into them for each
 * element, so nested data is walked recursively. A null Ref means that a value has no native form;
 * a wrong kind raises FRScriptTypeError, and PYPending means that a Python error is already set.
 * While an FRPropertyListScope is active the same converters turn strict and raise
 * FRUnstorableValue, which collects the path to the bad element as it unwinds. The caller must
 * hold the GIL throughout.
 */
#include "bridges/python/PYConversions.h"

#include "platform/core/CalendarDate.h"
#include "platform/core/DecimalNumber.h"
#include "platform/core/Null.h"
#include "platform/core/TimeZone.h"

#include <cstdlib>

namespace pyferrule {

using namespace platform;
using bridges::FRNestingGuard;
using bridges::FRNumberFromDouble;
using bridges::FRStorableObject;

namespace {

std::string kindName(PyObject* value) { return Py_TYPE(value)->tp_name; }

const char* const PropertyListValues = "str, int, float, datetime, bytes, list, tuple or dict in a property list";
const char* const PropertyListKeys = "str keys in a property list";

[[noreturn]] void wrongKind(PyObject* value, const char* expected) { throw FRScriptTypeError(kindName(value), expected); }

// The datetime class, when the datetime module is loaded: no datetime can
// exist before it is, so a process that uses none never imports it.
PyObject* loadedDatetimeClass(PyRef& holder)
{
    PyObject* modules = PyImport_GetModuleDict(); // borrowed
    PyObject* datetime = PyDict_GetItemString(modules, "datetime"); // borrowed
    if (!datetime)
        return nullptr;
    // The holder owns the reference and the function returns only a borrowed pointer, so the class
    // may be used just as long as the caller's holder lives.
    holder = PyRef::adopt(PyObject_GetAttrString(datetime, "datetime"));
    // A module that is still being imported, or a script's own module of that name, may lack the
    // class. That counts as not loaded, and the error is cleared so that it does not surface in a
    // later, unrelated call.
    if (!holder)
        PyErr_Clear();
    return holder.get();
}

// The built-in kinds are ruled out first, which spares them the module lookup and the instance
// check.
bool isDatetime(PyObject* value)
{
    if (PyLong_Check(value) || PyFloat_Check(value) || PyUnicode_Check(value) || PyBytes_Check(value) || PyList_Check(value)
        || PyTuple_Check(value) || PyDict_Check(value) || value == Py_None)
        return false;
    PyRef holder;
    PyObject* cls = loadedDatetimeClass(holder);
    if (!cls)
        return false;
    // The instance check can run the script's code, such as a __class__ property, and that code
    // can raise; -1 then means that a Python error is set.
    int is = PyObject_IsInstance(value, cls);
    if (is < 0)
        throw PYPending {};
    return is == 1;
}

// An element or a dict value: the null object where it does not convert,
// but in a property list, which cannot hold that, an error.
Ref<Object> storable(PyObject* item)
{
    Ref<Object> native = PYConvertToNativeObject(item);
    // Under a property list scope [1, None] is refused here; otherwise it becomes an array of 1
    // and the null object.
    if (!native && bridges::FRPropertyListScope::active())
        throw bridges::FRUnstorableValue(PYDescribeScriptValue(item), PropertyListValues);
    return FRStorableObject(native);
}

} // namespace

// Names a value that failed to convert. A str converts unless it holds a lone surrogate, so each
// str is described as that one failure; do not pass one that did convert.
std::string PYDescribeScriptValue(PyObject* value)
{
    if (value == Py_None)
        return "None";
    if (value == Py_True)
        return "True";
    if (value == Py_False)
        return "False";
    if (PyUnicode_Check(value))
        return "a str that is not valid UTF-8 (a lone surrogate)";
    return kindName(value);
}

Ref<Object> PYConvertToNativeObject(PyObject* value)
{
    // bool is a subclass of int, so this test has to come before the number branch, or True would
    // be stored as 1.
    if (value == Py_None || PyBool_Check(value))
        return {};
    if (PyUnicode_Check(value))
        return PYConvertToNativeString(value);
    if (PyLong_Check(value) || PyFloat_Check(value))
        return PYConvertToNativeNumber(value);
    // Only these two buffer types count as data inside containers. PYConvertToNativeData itself
    // takes others too, so a memoryview is accepted when it is the argument but has no native form
    // as a list element.
    if (PyBytes_Check(value) || PyByteArray_Check(value))
        return PYConvertToNativeData(value);
    if (PyList_Check(value) || PyTuple_Check(value))
        return PYConvertToNativeArray(value);
    if (PyDict_Check(value))
        return PYConvertToNativeDictionary(value);
    // Tested last because it is the costly check and may run Python code.
    if (isDatetime(value))
        return PYConvertToNativeDate(value);
    return {};
}

Ref<String> PYConvertToNativeString(PyObject* value)
{
    if (value == Py_None)
        return {};
    if (!PyUnicode_Check(value))
        wrongKind(value, "str or None");
    Py_ssize_t length = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(value, &length);
    if (!utf8) {
        // A lone surrogate (a file name that is not UTF-8, from os.listdir)
        // is text that is not valid UTF-8, which is none, as in Ruby.
        if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError))
            throw PYPending {};
        // Without this the encoding error would stay set while the function returns normally, and
        // Python would report it at some later point.
        PyErr_Clear();
        return {};
    }
    // The bytes belong to the str object. The explicit length keeps text after an embedded NUL.
    return String::fromUTF8(std::string_view(utf8, size_t(length)));
}

Ref<Number> PYConvertToNativeNumber(PyObject* value)
{
    if (value == Py_None)
        return {};
    if (PyFloat_Check(value))
        return FRNumberFromDouble(PyFloat_AS_DOUBLE(value));
    // True and False are refused by name although Python counts them as ints. The generic
    // converter never sends them here, but a direct call can.
    if (!PyLong_Check(value) || PyBool_Check(value))
        wrongKind(value, "int, float or None");
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(value, &overflow);
    // Overflow is reported through the flag without a Python error: 2**63 - 1 still takes this
    // path, 2**63 goes on to the text path below.
    if (!overflow) {
        // -1 is both a valid value and the error result, so only a pending error tells them apart.
        if (v == -1 && PyErr_Occurred())
            throw PYPending {};
        return Number::withLongLong(v);
    }
    // Beyond 64 bits: the decimal number of its text.
    PyRef text = PyRef::adopt(checked(PyObject_Str(value)));
    Py_ssize_t length = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(text.get(), &length);
    if (!utf8)
        throw PYPending {};
    // The view points into the str that text owns, so that reference must stay alive until this
    // call is done.
    return bridges::FRNumberFromIntegerText(std::string_view(utf8, size_t(length)));
}

Ref<Data> PYConvertToNativeData(PyObject* value)
{
    if (value == Py_None)
        return {};
    if (PyUnicode_Check(value) || !PyObject_CheckBuffer(value))
        wrongKind(value, "bytes or None");
    Py_buffer view;
    // Asks for one contiguous block of bytes; an object that cannot offer it, such as a memoryview
    // with a step, raises a Python error.
    if (PyObject_GetBuffer(value, &view, PyBUF_SIMPLE) < 0)
        throw PYPending {};
    auto data = Data::withBytes(view.buf, size_t(view.len));
    // Each successful PyObject_GetBuffer needs this release; until then a bytearray, for one,
    // cannot be resized by the script.
    PyBuffer_Release(&view);
    return data;
}

Ref<Array> PYConvertToNativeArray(PyObject* value)
{
    if (value == Py_None)
        return {};
    if (!PyList_Check(value) && !PyTuple_Check(value))
        wrongKind(value, "list or None");
    // A list can contain itself, so the recursion through storable() has no end of its own. The
    // guard stands for this level until the function returns.
    FRNestingGuard nesting;
    // A copy of a list: converting an element can run the script's code (a
    // __class__ property, an int subclass's __str__) that changes the list,
    // and the copy keeps every element alive while we walk it.
    PyRef items = PyList_Check(value) ? PyRef::adopt(checked(PyList_GetSlice(value, 0, PY_SSIZE_T_MAX))) : PyRef::retain(value);
    Py_ssize_t count = PySequence_Fast_GET_SIZE(items.get());
    auto array = MutableArray::withCapacity(size_t(count));
    for (Py_ssize_t i = 0; i < count; ++i) {
        try {
            array->addObject(storable(PySequence_Fast_GET_ITEM(items.get(), i)));
        } catch (const bridges::FRUnstorableValue& e) {
            // Each level adds its own step on the way out. For [{'a': [1, None]}] the inner list
            // contributes [1], the dict its key a, and the outer list [0].
            throw e.inside("[" + std::to_string(i) + "]");
        }
    }
    return array;
}

Ref<Dictionary> PYConvertToNativeDictionary(PyObject* value)
{
    if (value == Py_None)
        return {};
    if (!PyDict_Check(value))
        wrongKind(value, "dict or None");
    FRNestingGuard nesting;
    auto dictionary = MutableDictionary::dictionary();
    // A snapshot of the items: a conversion cannot change what we walk.
    PyRef items = PyRef::adopt(checked(PyDict_Items(value)));
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.get()); ++i) {
        PyObject* pair = PyList_GET_ITEM(items.get(), i);
        // Keys that do not convert (None, bool, other objects) cannot be
        // stored; their entries are left out, except from a property list,
        // which is told (it takes str keys only).
        PyObject* pyKey = PyTuple_GET_ITEM(pair, 0);
        // Keys go through the generic converter, so outside a property list an int key is kept as
        // a Number.
        auto key = PYConvertToNativeObject(pyKey);
        // This also catches a key that did not convert at all, since a null key is no String
        // either. Past this point a key in a property list is always a String.
        if (bridges::FRPropertyListScope::active() && !as<String>(key)) {
            std::string what = PyUnicode_Check(pyKey) ? "a dict with a str key that is not valid UTF-8 (a lone surrogate)"
                : pyKey == Py_None || PyBool_Check(pyKey) ? "a dict with the key " + PYDescribeScriptValue(pyKey)
                                                          : "a dict with a key of type " + kindName(pyKey);
            throw bridges::FRUnstorableValue(what, PropertyListKeys);
        }
        if (!key)
            continue;
        try {
            dictionary->setObject_forKey(storable(PyTuple_GET_ITEM(pair, 1)), key);
        } catch (const bridges::FRUnstorableValue& e) {
            throw e.inside(bridges::FRKeyStep(key));
        }
    }
    return dictionary;
}

Ref<Date> PYConvertToNativeDate(PyObject* value)
{
    if (value == Py_None)
        return {};
    if (!isDatetime(value))
        wrongKind(value, "datetime or None");
    // A datetime can have a tzinfo and still answer None here, so the offset is what decides.
    // Without one, timestamp() would read the value as local time and the result would depend on
    // the machine's time zone.
    PyRef offset = PyRef::adopt(checked(PyObject_CallMethod(value, "utcoffset", nullptr)));
    if (offset.get() == Py_None)
        throw FRScriptTypeError("a naive datetime", "a datetime with a time zone (tzinfo)");
    PyRef seconds = PyRef::adopt(checked(PyObject_CallMethod(value, "timestamp", nullptr)));
    double s = PyFloat_AsDouble(seconds.get());
    // -1.0 is a real time, one second before 1970 began in UTC, so the pending error has to be
    // checked too.
    if (s == -1.0 && PyErr_Occurred())
        throw PYPending {};
    // The moment is kept but the original zone is not: 12:00 at +02:00 is stored as 10:00 UTC.
    return CalendarDate::dateWithTimeIntervalSince1970_timeZone(s, TimeZone::UTC());
}

PyRef PYConvertToScriptObject(const Ref<Object>& object)
{
    Object* o = object.get();
    // No object and the null object both become None, so a script cannot tell them apart.
    if (!o || isNull(o))
        return PyRef::retain(Py_None);
    if (as<String>(o))
        return PYConvertToScriptString(object);
    if (as<Number>(o))
        return PYConvertToScriptNumber(object);
    if (as<Data>(o))
        return PYConvertToScriptData(object);
    if (as<Date>(o))
        return PYConvertToScriptDate(object);
    if (auto* array = as<Array>(o)) {
        FRNestingGuard nesting;
        // The list starts with empty slots, and PyList_SET_ITEM takes over the reference it is
        // given, hence release(). If an element throws, dropping the part-filled list frees those
        // already set.
        PyRef list = PyRef::adopt(checked(PyList_New(Py_ssize_t(array->count()))));
        for (size_t i = 0; i < array->count(); ++i)
            PyList_SET_ITEM(list.get(), Py_ssize_t(i), PYConvertToScriptObject(array->objectAtIndex(i)).release());
        return list;
    }
    if (auto* dictionary = as<Dictionary>(o)) {
        FRNestingGuard nesting;
        PyRef dict = PyRef::adopt(checked(PyDict_New()));
        for (const auto& [key, item] : *dictionary) {
            auto* keyString = as<String>(key);
            // A key that is not a string is replaced by its description, so an int key comes back
            // as a str. If two keys give the same text, the one walked later wins.
            std::string text = keyString ? keyString->utf8() : key->descriptionUTF8();
            PyRef pyKey = PyRef::adopt(checked(PyUnicode_DecodeUTF8(text.data(), Py_ssize_t(text.size()), "replace")));
            PyRef pyValue = PYConvertToScriptObject(item);
            // Unlike the list macro, this call takes its own references, so both PyRefs keep
            // theirs and drop them at the end of each round.
            if (PyDict_SetItem(dict.get(), pyKey.get(), pyValue.get()) < 0)
                throw PYPending {};
        }
        return dict;
    }
    // An object of any other class becomes None, which keeps the rest of its container readable.
    return PyRef::retain(Py_None);
}

PyRef PYConvertToScriptString(const Ref<Object>& object)
{
    auto* string = as<String>(object);
    // Anything that is not a String gives an empty str, not None as for numbers and dates. Bytes
    // that are not valid UTF-8 turn into replacement characters instead of raising.
    std::string utf8 = string ? string->utf8() : std::string();
    return PyRef::adopt(checked(PyUnicode_DecodeUTF8(utf8.data(), Py_ssize_t(utf8.size()), "replace")));
}

PyRef PYConvertToScriptNumber(const Ref<Object>& object)
{
    auto* number = as<Number>(object);
    if (!number)
        return PyRef::retain(Py_None);
    // Has to come before the switch, whose 'q' case would force a value such as
    // 18446744073709551616 into 64 bits.
    if (number->objCType() == 'q' && as<DecimalNumber>(object)) {
        // An integer beyond 64 bits, as a property list reads one: its text.
        std::string text = number->stringValue()->utf8();
        return PyRef::adopt(checked(PyLong_FromString(text.c_str(), nullptr, 10)));
    }
    switch (number->objCType()) {
    case 'c': case 'C': case 's': case 'S': case 'i': case 'I': case 'l': case 'L': case 'q':
        return PyRef::adopt(checked(PyLong_FromLongLong(number->longLongValue())));
    // Needs the unsigned call: from 2**63 upward the signed one would give a negative int.
    case 'Q':
        return PyRef::adopt(checked(PyLong_FromUnsignedLongLong(number->unsignedLongLongValue())));
    case 'd':
        return PyRef::adopt(checked(PyFloat_FromDouble(number->doubleValue())));
    case 'f':
        // Goes through the number's text, because widening the float 0.1 directly would show the
        // script 0.10000000149011612.
        return PyRef::adopt(checked(PyFloat_FromDouble(std::strtod(number->stringValue()->utf8().c_str(), nullptr))));
    default:
        return PyRef::retain(Py_None);
    }
}

PyRef PYConvertToScriptData(const Ref<Object>& object)
{
    auto* data = as<Data>(object);
    if (!data)
        return PyRef::adopt(checked(PyBytes_FromStringAndSize("", 0)));
    return PyRef::adopt(checked(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(data->bytes()), Py_ssize_t(data->length()))));
}

PyRef PYConvertToScriptDate(const Ref<Object>& object)
{
    auto* date = as<Date>(object);
    if (!date)
        return PyRef::retain(Py_None);
    // In UTC, truncated to the whole second. A date outside datetime's
    // years is None, as a value that does not convert: it must not cost the
    // rest of what is read with it.
    auto c = CalendarDate::dateWithTimeIntervalSince1970_timeZone(date->timeIntervalSince1970(), TimeZone::GMT());
    if (c->yearOfCommonEra() < 1 || c->yearOfCommonEra() > 9999)
        return PyRef::retain(Py_None);
    // Here the module is imported if need be, since a datetime has to be made; the check in
    // isDatetime only looks for one already loaded.
    PyRef module = PyRef::adopt(checked(PyImport_ImportModule("datetime")));
    PyRef timezone = PyRef::adopt(checked(PyObject_GetAttrString(module.get(), "timezone")));
    PyRef utc = PyRef::adopt(checked(PyObject_GetAttrString(timezone.get(), "utc")));
    PyRef cls = PyRef::adopt(checked(PyObject_GetAttrString(module.get(), "datetime")));
    // The format has to match the argument types exactly, as variadic arguments are not converted:
    // L takes the year as long long, six i take month to second and the microsecond, which is 0,
    // and O takes the zone.
    return PyRef::adopt(checked(PyObject_CallFunction(cls.get(), "LiiiiiiO", (long long)c->yearOfCommonEra(), c->monthOfYear(),
        c->dayOfMonth(), c->hourOfDay(), c->minuteOfHour(), c->secondOfMinute(), 0, utc.get())));
}

Ref<Object> PYConvertToNativePropertyList(PyObject* value, int position)
{
    if (value == Py_None)
        return {};
    // Active for the whole conversion, nested containers included, and ended on return or throw.
    bridges::FRPropertyListScope scope;
    try {
        Ref<Object> native = PYConvertToNativeObject(value);
        // Catches a top-level value without a native form, such as True; the containers check only
        // their elements.
        if (!native)
            throw bridges::FRUnstorableValue(PYDescribeScriptValue(value), PropertyListValues);
        return native;
    } catch (const FRScriptTypeError& e) {
        // Converters do not know which argument they work on, so an error such as a naive datetime
        // deep in a list gets its position here.
        throw FRScriptTypeError(e.got(), e.expected(), position);
    }
}

void PYParseArgument(char letter, PyObject* value, const PYArgumentSlot& slot, int position)
{
    using K = PYArgumentSlot;
    K::Kind wanted = K::kindOfLetter(letter);
    if (wanted == K::Skip)
        throw std::logic_error(std::string("unknown argument letter ") + letter);
    // Both checks concern the calling C++ code, not the script, hence logic_error. The slot is
    // about to be written through a typed pointer, so a kind that does not fit must stop here.
    if (slot.kind() != wanted)
        throw std::logic_error(std::string("argument slot does not fit the format letter ") + letter);
    try {
        switch (wanted) {
        case K::String: *slot.target<Ref<String>>() = PYConvertToNativeString(value); break;
        case K::Data: *slot.target<Ref<Data>>() = PYConvertToNativeData(value); break;
        case K::Array: *slot.target<Ref<Array>>() = PYConvertToNativeArray(value); break;
        case K::Dictionary: *slot.target<Ref<Dictionary>>() = PYConvertToNativeDictionary(value); break;
        case K::Number: *slot.target<Ref<Number>>() = PYConvertToNativeNumber(value); break;
        case K::Date: *slot.target<Ref<Date>>() = PYConvertToNativeDate(value); break;
        case K::Object: *slot.target<Ref<Object>>() = PYConvertToNativeObject(value); break;
        // Only the True object itself sets the flag: 1 or a non-empty str gives false without an
        // error.
        case K::Flag: *slot.target<bool>() = value == Py_True; break;
        case K::Skip: break;
        }
    } catch (const FRScriptTypeError& e) {
        // An error that already names an argument is passed on unchanged; otherwise this call's
        // position is added.
        if (e.argument())
            throw;
        throw FRScriptTypeError(e.got(), e.expected(), position);
    }
}

} // namespace pyferrule
