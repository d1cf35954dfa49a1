#pragma once
// Values between Python and the platform, converted as the Ruby bridge
// converts them: None, str, int of any size, float, bytes for data, list,
// dict, and a datetime that knows its time zone for dates. A value of
// another kind than an argument asks for throws FRScriptTypeError; a Python
// exception already set throws PYPending. The module boundary (PYGuard)
// turns both into the Python exception.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "bridges/common/FRArgumentSlot.h"
#include "bridges/common/FRValueTypes.h"
#include "platform/core/Array.h"
#include "platform/core/Data.h"
#include "platform/core/Date.h"
#include "platform/core/Dictionary.h"
#include "platform/core/Number.h"
#include "platform/core/String.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace pyferrule {

using platform::Ref;

// An owned reference.
class PyRef {
public:
    PyRef() = default;
    static PyRef adopt(PyObject* o) { return PyRef(o); }
    static PyRef retain(PyObject* o)
    {
        Py_XINCREF(o);
        return PyRef(o);
    }
    PyRef(PyRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) { }
    PyRef& operator=(PyRef&& other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    PyRef(const PyRef&) = delete;
    PyRef& operator=(const PyRef&) = delete;
    ~PyRef() { Py_XDECREF(m_object); }

    PyObject* get() const { return m_object; }
    PyObject* release() { return std::exchange(m_object, nullptr); }
    explicit operator bool() const { return m_object != nullptr; }

private:
    explicit PyRef(PyObject* o) : m_object(o) { }
    PyObject* m_object = nullptr;
};

// A Python exception is set; the caller answers NULL.
struct PYPending { };

// Throws PYPending when a Python call failed (answered NULL).
inline PyObject* checked(PyObject* o)
{
    if (!o)
        throw PYPending {};
    return o;
}

// A value of another kind than asked for: the bridges' common kind error.
using bridges::FRScriptTypeError;

// To the platform. The general conversion gives none for kinds that do not
// convert (bool, objects of other classes); collections keep such elements
// and values as the platform null object.
Ref<platform::Object> PYConvertToNativeObject(PyObject* value);
Ref<platform::String> PYConvertToNativeString(PyObject* value);
Ref<platform::Number> PYConvertToNativeNumber(PyObject* value);
Ref<platform::Data> PYConvertToNativeData(PyObject* value);
Ref<platform::Array> PYConvertToNativeArray(PyObject* value);
Ref<platform::Dictionary> PYConvertToNativeDictionary(PyObject* value);
Ref<platform::Date> PYConvertToNativeDate(PyObject* value);

// The general conversion for a property list (pasteboard.write_array):
// what a property list cannot hold (None or a bool inside a collection,
// objects of other classes, a key that is no str) throws FRScriptTypeError
// naming it, its place and the argument `position`, instead of becoming the
// null object or being left out. None itself gives none.
Ref<platform::Object> PYConvertToNativePropertyList(PyObject* value, int position);

// How an error names a value: None, True, False, a str that is not valid
// UTF-8 (the one str that does not convert), else its type's name.
std::string PYDescribeScriptValue(PyObject* value);

// To Python: new references.
PyRef PYConvertToScriptObject(const Ref<platform::Object>& object);
PyRef PYConvertToScriptString(const Ref<platform::Object>& object);
PyRef PYConvertToScriptNumber(const Ref<platform::Object>& object);
PyRef PYConvertToScriptData(const Ref<platform::Object>& object);
PyRef PYConvertToScriptDate(const Ref<platform::Object>& object);

// Where PYParseArguments stores one converted value.
using PYArgumentSlot = bridges::FRArgumentSlot;

// One letter of "sbldntof" (as the Ruby bridge's): converts args[i] into
// the slot. A flag is true only for True.
void PYParseArgument(char letter, PyObject* value, const PYArgumentSlot& slot, int position);

// PYParseArguments(args, nargs, "lss", &files, &source, &destination):
// one letter per positional argument.
template<typename... Slots>
void PYParseArguments(PyObject* const* args, Py_ssize_t nargs, const char* format, Slots... slots)
{
    static_assert(sizeof...(Slots) > 0);
    PYArgumentSlot table[] = { PYArgumentSlot(slots)... };
    for (int i = 0; i < int(sizeof...(Slots)) && i < nargs && format[i]; ++i)
        PYParseArgument(format[i], args[i], table[i], i + 1);
}

} // namespace pyferrule
