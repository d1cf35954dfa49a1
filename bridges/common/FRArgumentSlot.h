#pragma once
// Where a bridge's argument parser stores one converted value, and which
// kind each letter of the argument formats ("sbldntof") asks for. The
// conversions themselves are each interpreter's.

#include "platform/core/Array.h"
#include "platform/core/Data.h"
#include "platform/core/Date.h"
#include "platform/core/Dictionary.h"
#include "platform/core/Number.h"
#include "platform/core/String.h"

#include <cstddef>

namespace bridges {

class FRArgumentSlot {
public:
    enum Kind { Skip, String, Data, Array, Dictionary, Number, Date, Object, Flag };

    // nullptr: the value is taken from the arguments and dropped.
    FRArgumentSlot(std::nullptr_t) { }
    FRArgumentSlot(platform::Ref<platform::String>* p) : m_kind(String), m_target(p) { }
    FRArgumentSlot(platform::Ref<platform::Data>* p) : m_kind(Data), m_target(p) { }
    FRArgumentSlot(platform::Ref<platform::Array>* p) : m_kind(Array), m_target(p) { }
    FRArgumentSlot(platform::Ref<platform::Dictionary>* p) : m_kind(Dictionary), m_target(p) { }
    FRArgumentSlot(platform::Ref<platform::Number>* p) : m_kind(Number), m_target(p) { }
    FRArgumentSlot(platform::Ref<platform::Date>* p) : m_kind(Date), m_target(p) { }
    FRArgumentSlot(platform::Ref<platform::Object>* p) : m_kind(Object), m_target(p) { }
    FRArgumentSlot(bool* p) : m_kind(Flag), m_target(p) { }

    Kind kind() const { return m_target ? m_kind : Skip; }
    template<typename T>
    T* target() const { return static_cast<T*>(m_target); }

    // s string, b data, l list, d dictionary, n number, t date, o any
    // object, f flag; Skip for a letter outside the table.
    static Kind kindOfLetter(char letter)
    {
        switch (letter) {
        case 's': return String;
        case 'b': return Data;
        case 'l': return Array;
        case 'd': return Dictionary;
        case 'n': return Number;
        case 't': return Date;
        case 'o': return Object;
        case 'f': return Flag;
        default: return Skip;
        }
    }

private:
    Kind m_kind = Skip;
    void* m_target = nullptr;
};

} // namespace bridges
