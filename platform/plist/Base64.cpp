/*
 * Converts between Base64 text and bytes with a lookup table one way and an alphabet string the
 * other. Decoding runs over whole groups of four in a fast loop and, at the first character that
 * does not fit, hands its position to a slower loop that deals with whitespace, padding and
 * errors. Encoding works out the final size first and then writes straight into the caller's
 * string.
 */
#include "platform/plist/Base64.h"

#include <array>
#include <cstdlib>

namespace platform::base64 {

namespace {

// The three markers have their top two bits set, which no value from 0 to 63 has. The fast loop in
// decode depends on this.
constexpr uint8_t Skip = 0xFE; // whitespace
constexpr uint8_t Bad = 0xFF;
constexpr uint8_t Pad = 0xFD;

constexpr std::array<uint8_t, 256> makeTable()
{
    std::array<uint8_t, 256> t {};
    for (auto& v : t)
        v = Bad;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        t[uint8_t(alphabet[i])] = uint8_t(i);
    t[' '] = t['\t'] = t['\n'] = t['\r'] = t['\f'] = t['\v'] = Skip;
    t['='] = Pad;
    return t;
}

constexpr std::array<uint8_t, 256> Table = makeTable();
constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

bool decode(std::string_view text, uint8_t** out, size_t* outLength, size_t* badOffset)
{
    // Three bytes per whole group, plus three to cover a partial group and keep the size above
    // zero: 7 characters get 6 bytes and need at most 5.
    auto* buf = static_cast<uint8_t*>(std::malloc(text.size() / 4 * 3 + 3));
    if (!buf) {
        *badOffset = 0;
        return false;
    }
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    size_t n = text.size(), i = 0, o = 0;
    // Fast path: whole quads of alphabet characters.
    while (i + 4 <= n) {
        uint32_t a = Table[p[i]], b = Table[p[i + 1]], c = Table[p[i + 2]], d = Table[p[i + 3]];
        // One test for all four: any marker sets a bit in 0xC0. Nothing of this group is consumed,
        // so the slow loop starts again at its first character.
        if ((a | b | c | d) & 0xC0)
            break;
        // "TWFu" is 19, 22, 5, 46, which packs to 0x4D616E, the bytes of "Man".
        uint32_t v = a << 18 | b << 12 | c << 6 | d;
        buf[o] = uint8_t(v >> 16);
        buf[o + 1] = uint8_t(v >> 8);
        buf[o + 2] = uint8_t(v);
        o += 3;
        i += 4;
        // Skip a line break between quads without leaving the fast path.
        while (i < n && Table[p[i]] == Skip)
            ++i;
    }
    uint32_t acc = 0;
    int have = 0;
    bool padded = false;
    for (; i < n; ++i) {
        uint8_t v = Table[p[i]];
        if (v == Skip)
            continue;
        if (v == Pad) {
            // "xx==" or "xxx=": padding only after two or three characters.
            if (have < 2 && !padded) {
                std::free(buf);
                *badOffset = i;
                return false;
            }
            padded = true;
            continue;
        }
        // After the first '=', alphabet characters are errors; only whitespace and more '=' may
        // follow.
        if (v == Bad || padded) {
            std::free(buf);
            *badOffset = i;
            return false;
        }
        acc = acc << 6 | v;
        if (++have == 4) {
            buf[o++] = uint8_t(acc >> 16);
            buf[o++] = uint8_t(acc >> 8);
            buf[o++] = uint8_t(acc);
            acc = 0;
            have = 0;
        }
    }
    // A trailing group of 2 or 3 characters carries 1 or 2 bytes; a single
    // leftover character carries nothing and is an error.
    if (have == 1) {
        std::free(buf);
        *badOffset = n;
        return false;
    }
    // Two characters hold 12 bits, of which the low 4 are dropped: "TQ==" gives 1232, and 1232 >>
    // 4 is 77, 'M'. Three hold 18 bits and drop 2. Padding is not required to get here.
    if (have == 2)
        buf[o++] = uint8_t(acc >> 4);
    else if (have == 3) {
        buf[o++] = uint8_t(acc >> 10);
        buf[o++] = uint8_t(acc >> 2);
    }
    *out = buf;
    *outLength = o;
    return true;
}

void encode(const uint8_t* bytes, size_t length, std::string& out, size_t lineWidth, std::string_view indent)
{
    // lineWidth must be at least 4, as the line count below divides by this. For 100 bytes at
    // width 76 there are 19 groups per line, 34 groups and 2 lines.
    size_t quadsPerLine = lineWidth / 4;
    size_t quads = (length + 2) / 3;
    size_t lines = quads ? (quads + quadsPerLine - 1) / quadsPerLine : 0;
    size_t start = out.size();
    out.resize(start + quads * 4 + lines * (indent.size() + 1));
    char* o = out.data() + start;
    size_t i = 0, inLine = 0;
    auto beginLine = [&] {
        for (char c : indent)
            *o++ = c;
    };
    if (quads)
        beginLine();
    for (; i + 3 <= length; i += 3) {
        uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        o[0] = Alphabet[v >> 18];
        o[1] = Alphabet[(v >> 12) & 63];
        o[2] = Alphabet[(v >> 6) & 63];
        o[3] = Alphabet[v & 63];
        o += 4;
        // Breaks only when more input follows, so a last line that is exactly full gets just the
        // final newline. Empty input adds nothing at all.
        if (++inLine == quadsPerLine && i + 3 < length) {
            *o++ = '\n';
            beginLine();
            inLine = 0;
        }
    }
    if (size_t rest = length - i) {
        // One leftover byte gives two characters and "==", two give three characters and "=". The
        // missing bits are zero.
        uint32_t v = uint32_t(bytes[i]) << 16 | (rest == 2 ? uint32_t(bytes[i + 1]) << 8 : 0);
        o[0] = Alphabet[v >> 18];
        o[1] = Alphabet[(v >> 12) & 63];
        o[2] = rest == 2 ? Alphabet[(v >> 6) & 63] : '=';
        o[3] = '=';
        o += 4;
    }
    if (quads)
        *o++ = '\n';
    out.resize(size_t(o - out.data()));
}

} // namespace platform::base64
