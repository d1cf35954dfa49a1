#pragma once
// The formatter: printf conversions plus %@, which renders an object's
// description ("(null)" for none). Every format string of the system goes
// through it:
//
//   format("Scanning directory %@...", path)        -> Ref<String>
//   formatUTF8("%@: %@[%@]", stamp, name, mark)      -> std::string
//
// Arguments are captured with their C++ types, so a mismatch between a
// conversion and its argument is converted sensibly instead of reading
// garbage: %d of a double truncates, %@ of an integer prints the integer,
// a missing argument prints nothing.

#include "platform/core/Object.h"
#include "platform/core/String.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

struct FormatArg {
    enum class Kind { Signed, Unsigned, Double, CString, UTF8, Object, UTF16 };
    Kind kind;
    union {
        int64_t i;
        uint64_t u;
        double d;
        const char* s;
        const Object* o;
    };
    std::string_view sv;
    std::u16string_view u16;

    FormatArg(bool v) : kind(Kind::Signed), i(v) { }
    FormatArg(char v) : kind(Kind::Signed), i(v) { }
    FormatArg(signed char v) : kind(Kind::Signed), i(v) { }
    FormatArg(unsigned char v) : kind(Kind::Unsigned), u(v) { }
    FormatArg(short v) : kind(Kind::Signed), i(v) { }
    FormatArg(unsigned short v) : kind(Kind::Unsigned), u(v) { }
    FormatArg(int v) : kind(Kind::Signed), i(v) { }
    FormatArg(unsigned v) : kind(Kind::Unsigned), u(v) { }
    FormatArg(long v) : kind(Kind::Signed), i(v) { }
    FormatArg(unsigned long v) : kind(Kind::Unsigned), u(v) { }
    FormatArg(long long v) : kind(Kind::Signed), i(v) { }
    FormatArg(unsigned long long v) : kind(Kind::Unsigned), u(v) { }
    FormatArg(double v) : kind(Kind::Double), d(v) { }
    FormatArg(float v) : kind(Kind::Double), d(v) { }
    FormatArg(const char* v) : kind(Kind::CString), s(v) { }
    FormatArg(std::string_view v) : kind(Kind::UTF8), s(nullptr), sv(v) { }
    FormatArg(const std::string& v) : kind(Kind::UTF8), s(nullptr), sv(v) { }
    FormatArg(const Object* v) : kind(Kind::Object), o(v) { }
    FormatArg(std::nullptr_t) : kind(Kind::Object), o(nullptr) { }
    template<typename T>
        requires std::is_base_of_v<Object, T>
    FormatArg(const Ref<T>& v) : kind(Kind::Object), o(v.get()) { }
    template<typename T>
        requires std::is_base_of_v<Object, T>
    FormatArg(T* v) : kind(Kind::Object), o(v) { }
    FormatArg(const String& v) : kind(Kind::UTF16), s(nullptr), u16(v.view()) { }
};

// Appends the rendering to out (UTF-16).
void formatInto(std::u16string& out, std::string_view fmt, std::span<const FormatArg> args);
std::string formatUTF8v(std::string_view fmt, std::span<const FormatArg> args);

template<typename... Args>
Ref<String> format(std::string_view fmt, const Args&... args)
{
    const FormatArg list[] = { FormatArg(args)..., FormatArg(nullptr) };
    std::u16string out;
    formatInto(out, fmt, std::span<const FormatArg>(list, sizeof...(Args)));
    return String::fromUTF16(std::move(out));
}

template<typename... Args>
std::string formatUTF8(std::string_view fmt, const Args&... args)
{
    const FormatArg list[] = { FormatArg(args)..., FormatArg(nullptr) };
    return formatUTF8v(fmt, std::span<const FormatArg>(list, sizeof...(Args)));
}

} // namespace platform
