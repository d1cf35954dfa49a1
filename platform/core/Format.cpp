/*
 * Renders a format string and a list of typed arguments into UTF-16 text. formatInto copies
 * literal text and rebuilds each directive piece by piece for snprintf, while also keeping width,
 * precision and left alignment as values of their own. Numbers are printed by snprintf from the
 * rebuilt directive; text and single characters go through appendPadded instead. Arguments are
 * consumed from left to right, a '*' taking its own before the value, and the kind of an argument
 * decides which union member is read.
 */
#include "platform/core/Format.h"

#include <cstdio>
#include <string>

namespace platform {

namespace {

void appendUTF8(std::u16string& out, std::string_view s)
{
    utf8ToUTF16(s, out, true);
}

// Applies width and the '-' flag to text that printf cannot pad for us.
void appendPadded(std::u16string& out, std::u16string_view text, int width, bool left, int precision)
{
    // Precision cuts before width pads: "%-6.3s" of abcdef keeps abc and adds three spaces on the
    // right. A negative width or precision means that none applies.
    if (precision >= 0 && size_t(precision) < text.size())
        text = text.substr(0, size_t(precision));
    size_t pad = width > 0 && size_t(width) > text.size() ? size_t(width) - text.size() : 0;
    if (!left)
        out.append(pad, u' ');
    out += text;
    if (left)
        out.append(pad, u' ');
}

std::u16string objectText(const FormatArg& a)
{
    switch (a.kind) {
    case FormatArg::Kind::Object:
        if (!a.o)
            return u"(null)";
        return a.o->description()->units();
    case FormatArg::Kind::UTF16:
        return std::u16string(a.u16);
    case FormatArg::Kind::UTF8: {
        std::u16string out;
        appendUTF8(out, a.sv);
        return out;
    }
    case FormatArg::Kind::CString: {
        std::u16string out;
        appendUTF8(out, a.s ? std::string_view(a.s) : std::string_view("(null)"));
        return out;
    }
    case FormatArg::Kind::Signed: {
        std::u16string out;
        appendUTF8(out, std::to_string(a.i));
        return out;
    }
    case FormatArg::Kind::Unsigned: {
        std::u16string out;
        appendUTF8(out, std::to_string(a.u));
        return out;
    }
    case FormatArg::Kind::Double: {
        char buf[64];
        // %g gives six significant digits, so 1234567.0 under %@ prints 1.23457e+06.
        std::snprintf(buf, sizeof buf, "%g", a.d);
        std::u16string out;
        appendUTF8(out, buf);
        return out;
    }
    }
    return {};
}

} // namespace

void formatInto(std::u16string& out, std::string_view fmt, std::span<const FormatArg> args)
{
    size_t next = 0;
    // Gives null once the arguments run out; callers must check before reading.
    auto take = [&]() -> const FormatArg* { return next < args.size() ? &args[next++] : nullptr; };
    size_t i = 0;
    while (i < fmt.size()) {
        size_t pct = fmt.find('%', i);
        if (pct == std::string_view::npos) {
            appendUTF8(out, fmt.substr(i));
            break;
        }
        appendUTF8(out, fmt.substr(i, pct - i));
        i = pct + 1;
        if (i >= fmt.size()) {
            out.push_back(u'%');
            break;
        }
        // %[flags][width][.precision][length]conversion
        std::string directive = "%";
        bool left = false;
        while (i < fmt.size() && std::string_view("-+ 0#'").find(fmt[i]) != std::string_view::npos) {
            // Kept beside the directive because appendPadded does its own alignment and never sees
            // the directive.
            left |= fmt[i] == '-';
            directive.push_back(fmt[i++]);
        }
        int width = -1;
        if (i < fmt.size() && fmt[i] == '*') {
            ++i;
            const FormatArg* w = take();
            width = w ? int(w->kind == FormatArg::Kind::Unsigned ? int64_t(w->u) : w->i) : 0;
            // As in printf, a negative width from '*' means left alignment. The '-' has to go in
            // before the digits: -5 makes the directive %-5, and 42 then prints as 42 followed by
            // three spaces.
            if (width < 0) {
                left = true;
                directive.push_back('-');
                width = -width;
            }
            directive += std::to_string(width);
        } else {
            size_t start = i;
            while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9')
                ++i;
            if (i > start) {
                width = std::stoi(std::string(fmt.substr(start, i - start)));
                directive.append(fmt.substr(start, i - start));
            }
        }
        int precision = -1;
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            if (i < fmt.size() && fmt[i] == '*') {
                ++i;
                const FormatArg* p = take();
                precision = p ? int(p->i) : 0;
            } else {
                size_t start = i;
                while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9')
                    ++i;
                precision = i > start ? std::stoi(std::string(fmt.substr(start, i - start))) : 0;
            }
            // A negative precision, possible only through '*', counts as not given and stays out
            // of the directive. A bare dot means 0.
            if (precision >= 0)
                directive += "." + std::to_string(precision);
        }
        while (i < fmt.size() && std::string_view("hlqLzjt").find(fmt[i]) != std::string_view::npos)
            ++i; // the argument's own type decides the width
        // A directive cut off by the end of the string prints nothing, unlike a lone percent sign
        // there, which is kept.
        if (i >= fmt.size())
            break;
        char conv = fmt[i++];
        // Handled before the value is taken, so %% by itself uses up no argument.
        if (conv == '%') {
            out.push_back(u'%');
            continue;
        }
        const FormatArg* a = take();
        if (!a)
            continue; // a missing argument renders as nothing
        char buf[512];
        switch (conv) {
        case '@':
        case 's':
        case 'S':
            appendPadded(out, objectText(*a), width, left, precision);
            break;
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X':
        case 'c':
        case 'C': {
            // Text and objects hold no number to convert, so %d of a string prints the string,
            // with width and precision applied as for %@.
            if (a->kind == FormatArg::Kind::Object || a->kind == FormatArg::Kind::UTF16 || a->kind == FormatArg::Kind::UTF8 || a->kind == FormatArg::Kind::CString) {
                appendPadded(out, objectText(*a), width, left, precision);
                break;
            }
            // Brings the value to 64 bits to match the ll added below. The conversion letter then
            // decides how the bits are read: -1 prints as -1 under %d and as 18446744073709551615
            // under %u.
            long long v = a->kind == FormatArg::Kind::Double ? (long long)a->d : a->kind == FormatArg::Kind::Unsigned ? (long long)a->u : (long long)a->i;
            if (conv == 'c' || conv == 'C') {
                // The value becomes a single UTF-16 unit. Precision is passed as -1 so that a
                // precision of 0 cannot cut the character away.
                std::u16string one(1, char16_t(v));
                appendPadded(out, one, width, left, -1);
                break;
            }
            // With 42, %05d becomes %05lld and prints 00042. Length letters in the format were
            // skipped earlier, so ll cannot clash with them.
            std::string s = directive + "ll" + conv;
            std::snprintf(buf, sizeof buf, s.c_str(), v);
            appendUTF8(out, buf);
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A': {
            // Integers are converted by value, so %.1f of 3 prints 3.0. Text and objects count as
            // 0.0 here, unlike under the integer conversions.
            double v = a->kind == FormatArg::Kind::Double ? a->d : a->kind == FormatArg::Kind::Unsigned ? double(a->u) : a->kind == FormatArg::Kind::Signed ? double(a->i) : 0.0;
            std::string s = directive + conv;
            std::snprintf(buf, sizeof buf, s.c_str(), v);
            appendUTF8(out, buf);
            break;
        }
        case 'p': {
            std::snprintf(buf, sizeof buf, "%p", a->kind == FormatArg::Kind::Object ? static_cast<const void*>(a->o) : nullptr);
            appendUTF8(out, buf);
            break;
        }
        // The argument has already been taken, so the next directive gets the one after it.
        default:
            // Not a conversion we know: show it as written.
            appendUTF8(out, directive);
            out.push_back(char16_t(static_cast<unsigned char>(conv)));
            break;
        }
    }
}

std::string formatUTF8v(std::string_view fmt, std::span<const FormatArg> args)
{
    std::u16string out;
    formatInto(out, fmt, args);
    std::string utf8;
    utf16ToUTF8(out, utf8);
    return utf8;
}

} // namespace platform
