// UTF-8 ⇄ UTF-16 transcoding: strict by default (none on any invalid
// sequence, overlong form, surrogate code point or value past U+10FFFF),
// with U+FFFD substitution when the caller asks for lossy conversion.

#include "platform/core/String.h"

#include <algorithm>

namespace platform {

// Appends to out, one sequence per pass. A strict failure returns false at once and leaves the
// units decoded before it in out; a lossy call always returns true.
bool utf8ToUTF16(std::string_view in, std::u16string& out, bool lossy)
{
    // Enough for the worst case: up to three bytes give one unit, and four bytes give two.
    out.reserve(out.size() + in.size());
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const auto* end = p + in.size();
    while (p < end) {
        // ASCII runs are the common case.
        if (*p < 0x80) {
            out.push_back(char16_t(*p++));
            continue;
        }
        unsigned char c = *p;
        uint32_t cp = 0;
        int extra = 0;
        uint32_t min = 0;
        // C0 and C1 could start only overlong forms, and F5 and above only values past U+10FFFF,
        // so they reach the last branch along with stray continuation bytes.
        if (c >= 0xC2 && c <= 0xDF) {
            cp = c & 0x1F;
            extra = 1;
            min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            cp = c & 0x0F;
            extra = 2;
            min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            cp = c & 0x07;
            extra = 3;
            min = 0x10000;
        } else {
            if (!lossy)
                return false;
            out.push_back(u'\uFFFD');
            ++p;
            continue;
        }
        // Tested before the loop so that p[i] is not read past the end.
        bool ok = end - p > extra;
        int i = 1;
        for (; ok && i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // min catches overlong forms: E0 80 80 decodes to 0, below 0x800. Here i is already extra
        // + 1, so a lossy call replaces the whole sequence with one U+FFFD.
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (!ok) {
            if (!lossy)
                return false;
            out.push_back(u'\uFFFD');
            p += i; // the lead byte and the continuation bytes that were valid
            continue;
        }
        p += extra + 1;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, which splits into D83D and DE00.
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return true;
}

void utf16ToUTF8(std::u16string_view in, std::string& out)
{
    // Only a lower bound, since one unit can need three bytes.
    out.reserve(out.size() + in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        uint32_t c = in[i];
        if (c < 0x80) {
            out.push_back(char(c));
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD; // a lone surrogate has no UTF-8 form
        }
        appendUTF8(c, out);
    }
}

// Expects a code point already checked by the caller. U+20AC takes the three-byte branch and gives
// E2 82 AC.
void appendUTF8(uint32_t c, std::string& out)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

std::string abbreviatedUTF8(std::string_view text, size_t limit)
{
    if (text.size() <= limit)
        return std::string(text);
    // Room for the dots: a limit of 10 keeps at most 7 bytes. A limit of 3 or less gives just
    // "...", even when that exceeds the limit.
    size_t cut = limit > 3 ? limit - 3 : 0;
    while (cut > 0 && (uint8_t(text[cut]) & 0xC0) == 0x80) // not inside a character
        --cut;
    return std::string(text.substr(0, cut)) + "...";
}

} // namespace platform
