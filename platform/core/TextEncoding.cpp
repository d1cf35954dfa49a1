/*
 * Converts bytes to text and text to bytes, choosing the codec by encoding constant in
 * stringFromBytes and dataFromString. ASCII, Latin-1, the escaped ASCII form and the Unicode forms
 * have codecs written out here; the rest go by iconvName to glibc's iconv, with UTF-16LE as the
 * form exchanged with it. Codecs signal failure with a null Ref and never hand back partial text.
 * Nothing is kept between calls, since each iconv conversion opens its own descriptor, so a new
 * encoding needs an entry in iconvName or a case in both switches and in isSupportedEncoding.
 */
#include "platform/core/TextEncoding.h"

#include "platform/core/Data.h"
#include "platform/core/Hex.h"
#include "platform/core/String.h"

#include <bit>
#include <cerrno>
#include <iconv.h>
#include <optional>

namespace platform {

namespace {

// glibc's names for the encodings it converts for us. NEXTSTEP and Symbol
// have no glibc converter.
const char* iconvName(StringEncoding encoding)
{
    switch (encoding) {
    case JapaneseEUCStringEncoding: return "EUC-JP";
    // The platform's Shift JIS is the Windows form with its extensions.
    case ShiftJISStringEncoding: return "CP932";
    case ISOLatin2StringEncoding: return "ISO-8859-2";
    case WindowsCP1251StringEncoding: return "CP1251";
    case WindowsCP1252StringEncoding: return "CP1252";
    case WindowsCP1253StringEncoding: return "CP1253";
    case WindowsCP1254StringEncoding: return "CP1254";
    case WindowsCP1250StringEncoding: return "CP1250";
    case ISO2022JPStringEncoding: return "ISO-2022-JP";
    case MacOSRomanStringEncoding: return "MACINTOSH";
    // Null also covers the encodings with a codec of their own here, such as UTF-8, so callers
    // must try those cases before they read null as unsupported.
    default: return nullptr;
    }
}

// In a UTF-16 pair the high half comes first and carries the top ten bits; the low half carries
// the bottom ten.
bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// True when every surrogate in the units is part of a pair.
bool surrogatesArePaired(std::u16string_view units)
{
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t u = units[i];
        if (isHighSurrogate(u)) {
            if (i + 1 >= units.size() || !isLowSurrogate(units[i + 1]))
                return false;
            // Steps over the low half as well. Without this the next round would meet it alone and
            // reject a good pair.
            ++i;
        } else if (isLowSurrogate(u)) {
            return false;
        }
    }
    return true;
}

// Owns one conversion descriptor for the length of a conversion. It can't be copied, because two
// owners would close the same descriptor twice. Check ok() before using get().
class Iconv {
public:
    Iconv(const char* to, const char* from)
        : m_cd(iconv_open(to, from))
    {
    }
    ~Iconv()
    {
        // iconv_open reports failure as (iconv_t)-1, not null, and that value must not reach
        // iconv_close.
        if (ok())
            iconv_close(m_cd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

// Runs the converter over the whole input into out. On an invalid or
// unconvertible sequence calls onInvalid(inPtr, inLeft) which may skip input
// and return true to go on, or return false to fail.
template<typename OnInvalid>
bool runIconv(iconv_t cd, const char* in, size_t inLeft, std::string& out, OnInvalid onInvalid)
{
    // iconv's signature wants a non-const pointer although it only reads the input. It moves inPtr
    // and inLeft forward itself, which is how the loop makes progress.
    char* inPtr = const_cast<char*>(in);
    char buffer[4096];
    auto drain = [&](char* outPtr) { out.append(buffer, size_t(outPtr - buffer)); };
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        // Drained whatever the result, because iconv may have converted a good stretch before it
        // stopped; dropping that would lose text ahead of the bad sequence.
        drain(outPtr);
        if (r != size_t(-1))
            continue;
        // The 4096-byte buffer filled up. The input pointer already stands at the first
        // unconverted byte, so the next round carries on with an empty buffer.
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL (a sequence cut off by the end of the input).
        if (!onInvalid(inPtr, inLeft))
            return false;
    }
    // Return a stateful encoding (ISO-2022-JP) to its initial state.
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    // With no input, iconv writes the sequence that ends the current shift state, for instance the
    // escape back to ASCII after Japanese text in ISO-2022-JP. For stateless encodings it writes
    // nothing.
    if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == size_t(-1))
        return false;
    drain(outPtr);
    return true;
}

// Decodes in two steps: iconv produces UTF-16LE bytes, then these are joined into code units. A
// null name must be ruled out by the caller.
Ref<String> decodeWithIconv(std::string_view bytes, const char* name)
{
    // Naming the byte order keeps glibc from putting a byte-order mark in front, which would
    // otherwise become the first character of the text.
    Iconv cd("UTF-16LE", name);
    if (!cd.ok())
        return {};
    std::string out;
    out.reserve(bytes.size() * 2);
    // Refusing at the first bad sequence is what makes decoding strict; a character cut off at the
    // end of the bytes fails the same way.
    if (!runIconv(cd.get(), bytes.data(), bytes.size(), out, [](char*&, size_t&) { return false; }))
        return {};
    std::u16string units(out.size() / 2, u'\0');
    // Joined by arithmetic, so the host's byte order doesn't matter. The uint8_t casts stop sign
    // extension: bytes AC 20 give 0x20AC, while a negative char would fill the upper bits with
    // ones.
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = char16_t(uint8_t(out[2 * i]) | (uint8_t(out[2 * i + 1]) << 8));
    return String::fromUTF16(std::move(units));
}

// Mirror of decodeWithIconv: lays the units out as UTF-16LE bytes and converts them. In lossy mode
// the callback replaces what the target can't hold and lets runIconv go on after it.
Ref<Data> encodeWithIconv(std::u16string_view units, const char* name, bool lossy)
{
    Iconv cd(name, "UTF-16LE");
    if (!cd.ok())
        return {};
    std::string in(units.size() * 2, '\0');
    for (size_t i = 0; i < units.size(); ++i) {
        in[2 * i] = char(units[i] & 0xFF);
        in[2 * i + 1] = char(units[i] >> 8);
    }
    std::string out;
    out.reserve(units.size());
    // The callback takes pointer and count by reference, because runIconv resumes from whatever
    // position it leaves. Returning true without moving them would stop at the same character for
    // ever.
    bool ok = runIconv(cd.get(), in.data(), in.size(), out, [&](char*& inPtr, size_t& inLeft) {
        if (!lossy)
            return false;
        // Skip one character (a pair when the units hold one) and write '?'.
        size_t skip = 2;
        // A pair can only be recognised with four bytes left. Treating it as one character gives
        // one '?' for an emoji, not two.
        if (inLeft >= 4) {
            char16_t first = char16_t(uint8_t(inPtr[0]) | (uint8_t(inPtr[1]) << 8));
            char16_t second = char16_t(uint8_t(inPtr[2]) | (uint8_t(inPtr[3]) << 8));
            if (isHighSurrogate(first) && isLowSurrogate(second))
                skip = 4;
        }
        // Keeps the subtraction below from wrapping round to a huge count at the end of the input.
        skip = std::min(skip, inLeft);
        inPtr += skip;
        inLeft -= skip;
        // The '?' goes through the same descriptor, as UTF-16LE bytes 3F 00, and isn't appended
        // directly. In ISO-2022-JP the output may be in a Japanese shift state, where a bare 3F
        // would be read as half of a character.
        char question[2] = { '?', '\0' };
        char* qPtr = question;
        size_t qLeft = 2;
        char buffer[16];
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        if (iconv(cd.get(), &qPtr, &qLeft, &outPtr, &outLeft) == size_t(-1))
            return false;
        out.append(buffer, size_t(outPtr - buffer));
        return true;
    });
    if (!ok)
        return {};
    return Data::withBytes(out);
}

// Bytes with the top bit clear (ASCII) or any byte (Latin-1).
Ref<String> decodeSingleByte(std::string_view bytes, bool asciiOnly)
{
    // Both encodings map a byte to the code point of the same number, so one unit per byte is
    // exact: Latin-1 E9 becomes U+00E9. ASCII fails on that byte.
    std::u16string units(bytes.size(), u'\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        uint8_t b = uint8_t(bytes[i]);
        if (asciiOnly && b >= 0x80)
            return {};
        units[i] = b;
    }
    return String::fromUTF16(std::move(units));
}

// limit is the highest code unit the encoding holds: 0x7F for ASCII, 0xFF for Latin-1. Units up to
// it are written as the byte of the same value.
Ref<Data> encodeSingleByte(std::u16string_view units, char16_t limit, bool lossy)
{
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t u = units[i];
        if (u <= limit) {
            out.push_back(char(u));
            continue;
        }
        if (!lossy)
            return {};
        // Consumes the low half too, so a pair costs one '?'. A lone half also costs one.
        if (isHighSurrogate(u) && i + 1 < units.size() && isLowSurrogate(units[i + 1]))
            ++i;
        out.push_back('?');
    }
    return Data::withBytes(out);
}

// A leading mark is stripped before validation and so never appears in the text. Only the first is
// removed; a second one stays as U+FEFF.
Ref<String> decodeUTF8(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    return String::fromUTF8(bytes);
}

Ref<Data> encodeUTF8(const String& string, bool lossy)
{
    // utf16ToUTF8 returns nothing and can't report a lone surrogate, so strict mode has to look
    // for one beforehand.
    if (!lossy && !surrogatesArePaired(string.view()))
        return {};
    std::string out;
    utf16ToUTF8(string.view(), out);
    return Data::withBytes(out);
}

// Backslash escapes: "\\" for a backslash, three octal digits for the
// characters up to 0xFF, "\uXXXX" for the rest.
Ref<String> decodeNonLossyASCII(std::string_view bytes)
{
    std::u16string units;
    units.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        uint8_t b = uint8_t(bytes[i]);
        if (b >= 0x80)
            return {};
        if (b != '\\') {
            units.push_back(b);
            continue;
        }
        // A backslash as the last byte starts an escape that never ends, so the whole input is
        // refused.
        if (i + 1 >= bytes.size())
            return {};
        char next = bytes[i + 1];
        if (next == '\\') {
            units.push_back(u'\\');
            i += 1;
        } else if (next == 'u') {
            // The last hex digit sits at i + 5, so at least six bytes must remain, counting the
            // backslash.
            if (i + 5 >= bytes.size())
                return {};
            unsigned v = 0;
            for (size_t k = 2; k < 6; ++k) {
                int h = hexDigitValue(bytes[i + k]);
                if (h < 0)
                    return {};
                v = v * 16 + unsigned(h);
            }
            // Each escape gives one code unit. A character above U+FFFF therefore arrives as two
            // escapes in a row, one for each half of its pair.
            units.push_back(char16_t(v));
            // Five here and one from the loop pass the six bytes of the escape. The other branches
            // count the same way.
            i += 5;
        } else if (next >= '0' && next <= '3') {
            // The first digit stops at 3 because \377 is 255, the largest value this form carries.
            // \351 gives 3*64 + 5*8 + 1 = 233, which is U+00E9.
            if (i + 3 >= bytes.size())
                return {};
            unsigned v = 0;
            for (size_t k = 1; k < 4; ++k) {
                char c = bytes[i + k];
                if (c < '0' || c > '7')
                    return {};
                v = v * 8 + unsigned(c - '0');
            }
            units.push_back(char16_t(v));
            i += 3;
        } else {
            return {};
        }
    }
    return String::fromUTF16(std::move(units));
}

// Takes no lossy flag because each unit has a spelling, so encoding can't fail.
// decodeNonLossyASCII reads back what this writes.
Ref<Data> encodeNonLossyASCII(std::u16string_view units)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(units.size());
    for (char16_t u : units) {
        if (u == u'\\') {
            out += "\\\\";
        } else if (u < 0x80) {
            out.push_back(char(u));
        } else if (u <= 0xFF) {
            out.push_back('\\');
            // Three octal digits, from two, three and three bits: 0xE9 gives 3, 5, 1, hence \351.
            // The fixed width keeps a digit that follows in the text out of the escape.
            out.push_back(char('0' + (u >> 6)));
            out.push_back(char('0' + ((u >> 3) & 7)));
            out.push_back(char('0' + (u & 7)));
        } else {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out.push_back(hex[(u >> shift) & 0xF]);
        }
    }
    return Data::withBytes(out);
}

// FromMark has meaning for decoding only. The encoders are given Big or Little, and write anything
// other than Big as little-endian.
enum class ByteOrder { Big, Little, FromMark };

constexpr ByteOrder hostOrder = std::endian::native == std::endian::little ? ByteOrder::Little : ByteOrder::Big;

Ref<String> decodeUTF16(std::string_view bytes, ByteOrder order)
{
    // Half a unit at the end can't be text, so an odd byte count is refused before unitAt reads in
    // twos.
    if (bytes.size() % 2 != 0)
        return {};
    auto unitAt = [&](size_t i, ByteOrder o) {
        uint8_t a = uint8_t(bytes[i]), b = uint8_t(bytes[i + 1]);
        return o == ByteOrder::Big ? char16_t((a << 8) | b) : char16_t((b << 8) | a);
    };
    size_t start = 0;
    if (order == ByteOrder::FromMark) {
        // Big-endian stands when neither reading of the first two bytes gives 0xFEFF. Bytes FF FE
        // give it when read as little-endian and switch the order. With a fixed order no mark is
        // looked for, and a leading U+FEFF stays in the text.
        order = ByteOrder::Big;
        if (bytes.size() >= 2) {
            if (unitAt(0, ByteOrder::Big) == 0xFEFF) {
                start = 2;
            } else if (unitAt(0, ByteOrder::Little) == 0xFEFF) {
                order = ByteOrder::Little;
                start = 2;
            }
        }
    }
    std::u16string units((bytes.size() - start) / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = unitAt(start + 2 * i, order);
    if (!surrogatesArePaired(units))
        return {};
    return String::fromUTF16(std::move(units));
}

// The code points of the units; none for a lone surrogate unless lossy
// ('?' stands for it then).
std::optional<std::u32string> codePoints(std::u16string_view units, bool lossy)
{
    std::u32string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t u = units[i];
        if (isHighSurrogate(u) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            // Each half gives ten bits above 0x10000: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600.
            out.push_back(0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
            ++i;
        } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
            if (!lossy)
                return std::nullopt;
            out.push_back(U'?');
        } else {
            out.push_back(u);
        }
    }
    return out;
}

// Units are copied in the chosen order without going through code points. The strict check runs
// first, so the lone-surrogate branch in the loop is reached only in lossy mode.
Ref<Data> encodeUTF16(const String& string, ByteOrder order, bool withMark, bool lossy)
{
    std::u16string_view units = string.view();
    if (!lossy && !surrogatesArePaired(units))
        return {};
    std::string out;
    out.reserve(units.size() * 2 + 2);
    auto put = [&](char16_t u) {
        if (order == ByteOrder::Big) {
            out.push_back(char(u >> 8));
            out.push_back(char(u & 0xFF));
        } else {
            out.push_back(char(u & 0xFF));
            out.push_back(char(u >> 8));
        }
    };
    // Empty text gives empty data, not a mark on its own.
    if (withMark && !units.empty())
        put(0xFEFF);
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t u = units[i];
        if (isHighSurrogate(u) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            put(u);
            // Advances i inside the call, so both halves are written in this round and the low one
            // isn't taken for a lone surrogate in the next.
            put(units[++i]);
        } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
            put(u'?');
        } else {
            put(u);
        }
    }
    return Data::withBytes(out);
}

Ref<String> decodeUTF32(std::string_view bytes, ByteOrder order)
{
    if (bytes.size() % 4 != 0)
        return {};
    auto wordAt = [&](size_t i, ByteOrder o) {
        uint32_t w = 0;
        for (int k = 0; k < 4; ++k) {
            // Builds the word from its most significant byte; for little-endian that is the last
            // of the four, hence 3 - k.
            uint8_t b = uint8_t(bytes[i + (o == ByteOrder::Big ? k : 3 - k)]);
            w = (w << 8) | b;
        }
        return w;
    };
    size_t start = 0;
    if (order == ByteOrder::FromMark) {
        order = ByteOrder::Big;
        if (bytes.size() >= 4) {
            if (wordAt(0, ByteOrder::Big) == 0xFEFF) {
                start = 4;
            } else if (wordAt(0, ByteOrder::Little) == 0xFEFF) {
                order = ByteOrder::Little;
                start = 4;
            }
        }
    }
    std::u16string units;
    units.reserve((bytes.size() - start) / 4);
    for (size_t i = start; i < bytes.size(); i += 4) {
        uint32_t c = wordAt(i, order);
        // Values past the last code point, and surrogates, which UTF-32 may not contain, refuse
        // the whole input. This also keeps the split below within range.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return {};
        if (c >= 0x10000) {
            // Reverse of the sum in codePoints: 0x1F600 less 0x10000 is 0xF600, whose top ten bits
            // 0x3D and low ten 0x200 give D83D DE00.
            c -= 0x10000;
            units.push_back(char16_t(0xD800 + (c >> 10)));
            units.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(char16_t(c));
        }
    }
    return String::fromUTF16(std::move(units));
}

Ref<Data> encodeUTF32(const String& string, ByteOrder order, bool withMark, bool lossy)
{
    auto points = codePoints(string.view(), lossy);
    if (!points)
        return {};
    std::string out;
    out.reserve(points->size() * 4 + 4);
    auto put = [&](char32_t c) {
        for (int k = 0; k < 4; ++k) {
            // Big-endian shifts by 24, 16, 8, 0 and little-endian by 0, 8, 16, 24.
            int shift = order == ByteOrder::Big ? 24 - 8 * k : 8 * k;
            out.push_back(char((c >> shift) & 0xFF));
        }
    };
    if (withMark && !points->empty())
        put(0xFEFF);
    for (char32_t c : *points)
        put(c);
    return Data::withBytes(out);
}

} // namespace

bool isSupportedEncoding(StringEncoding encoding)
{
    // The cases listed are those stringFromBytes and dataFromString handle without iconv. The
    // three switches must agree, or this would answer wrongly for a constant.
    switch (encoding) {
    case ASCIIStringEncoding:
    case UTF8StringEncoding:
    case ISOLatin1StringEncoding:
    case NonLossyASCIIStringEncoding:
    case UnicodeStringEncoding:
    case UTF16BigEndianStringEncoding:
    case UTF16LittleEndianStringEncoding:
    case UTF32StringEncoding:
    case UTF32BigEndianStringEncoding:
    case UTF32LittleEndianStringEncoding:
        return true;
    default:
        return iconvName(encoding) != nullptr;
    }
}

Ref<String> stringFromBytes(std::string_view bytes, StringEncoding encoding)
{
    switch (encoding) {
    case ASCIIStringEncoding: return decodeSingleByte(bytes, true);
    case ISOLatin1StringEncoding: return decodeSingleByte(bytes, false);
    case UTF8StringEncoding: return decodeUTF8(bytes);
    case NonLossyASCIIStringEncoding: return decodeNonLossyASCII(bytes);
    case UnicodeStringEncoding: return decodeUTF16(bytes, ByteOrder::FromMark);
    case UTF16BigEndianStringEncoding: return decodeUTF16(bytes, ByteOrder::Big);
    case UTF16LittleEndianStringEncoding: return decodeUTF16(bytes, ByteOrder::Little);
    case UTF32StringEncoding: return decodeUTF32(bytes, ByteOrder::FromMark);
    case UTF32BigEndianStringEncoding: return decodeUTF32(bytes, ByteOrder::Big);
    case UTF32LittleEndianStringEncoding: return decodeUTF32(bytes, ByteOrder::Little);
    default:
        break;
    }
    // FIXME: NEXTSTEP (2) and Symbol (6) have no converter here and give none.
    const char* name = iconvName(encoding);
    if (!name)
        return {};
    // Empty input is valid in each of these encodings and needs no converter.
    if (bytes.empty())
        return String::empty();
    return decodeWithIconv(bytes, name);
}

Ref<String> stringFromData(const Data& data, StringEncoding encoding)
{
    return stringFromBytes(data.stringView(), encoding);
}

Ref<Data> dataFromString(const String& string, StringEncoding encoding, bool allowLossy)
{
    switch (encoding) {
    case ASCIIStringEncoding: return encodeSingleByte(string.view(), 0x7F, allowLossy);
    case ISOLatin1StringEncoding: return encodeSingleByte(string.view(), 0xFF, allowLossy);
    case UTF8StringEncoding: return encodeUTF8(string, allowLossy);
    // allowLossy isn't passed on, because this form can spell every unit.
    case NonLossyASCIIStringEncoding: return encodeNonLossyASCII(string.view());
    // Without a named byte order the reader needs the mark to tell which one was used. The
    // fixed-order cases below write none.
    case UnicodeStringEncoding: return encodeUTF16(string, hostOrder, true, allowLossy);
    case UTF16BigEndianStringEncoding: return encodeUTF16(string, ByteOrder::Big, false, allowLossy);
    case UTF16LittleEndianStringEncoding: return encodeUTF16(string, ByteOrder::Little, false, allowLossy);
    case UTF32StringEncoding: return encodeUTF32(string, hostOrder, true, allowLossy);
    case UTF32BigEndianStringEncoding: return encodeUTF32(string, ByteOrder::Big, false, allowLossy);
    case UTF32LittleEndianStringEncoding: return encodeUTF32(string, ByteOrder::Little, false, allowLossy);
    default:
        break;
    }
    const char* name = iconvName(encoding);
    if (!name)
        return {};
    if (string.isEmpty())
        return Data::empty();
    return encodeWithIconv(string.view(), name, allowLossy);
}

} // namespace platform
