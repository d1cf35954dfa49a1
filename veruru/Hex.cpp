/*
 * Turns bytes into upper-case hexadecimal text and back. The writers index one digit table by
 * nibble, and the readers share one template, so 8-bit and 16-bit text decode alike. Bad text is
 * not an error: a non-digit contributes 0.
 */
#include "veruru/Hex.h"

#include <type_traits>

namespace Veruru {

namespace {

constexpr char Digits[] = "0123456789ABCDEF";

// The digit's value once the text is upper-cased: only "a".."f" change
// value under upper-casing; every other non-digit counts 0 either way.
template<typename Char>
uint8_t digitValue(Char c)
{
    if (c >= 'a' && c <= 'f')
        return uint8_t(c - 'a' + 10);
    // Going unsigned first keeps a negative char from passing the < 128 test. The test in turn
    // keeps a wide character from being cut down to a digit: 0x0141 would otherwise narrow to
    // 0x41, 'A'.
    const auto u = static_cast<std::make_unsigned_t<Char>>(c);
    return u < 128 ? hex2byte_(char(u)) : 0;
}

template<typename Char>
std::vector<uint8_t> readHex(std::basic_string_view<Char> text)
{
    std::vector<uint8_t> bytes(text.size() / 2);
    // "4g7" gives one byte, 16 * 4 + 0 = 0x40; the unpaired 7 is dropped by the division above.
    for (size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = uint8_t(16 * digitValue(text[2 * k]) + digitValue(text[2 * k + 1]));
    return bytes;
}

} // namespace

uint8_t hex2byte_(char c)
{
    if (c >= '0' && c <= '9')
        return uint8_t(c - '0');
    if (c >= 'A' && c <= 'F')
        return uint8_t(c - 'A' + 10);
    return 0;
}

std::string hexString(std::span<const uint8_t> bytes)
{
    std::string out(2 * bytes.size(), '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        out[2 * i] = Digits[bytes[i] >> 4];
        out[2 * i + 1] = Digits[bytes[i] & 15];
    }
    return out;
}

void appendHex(std::span<const uint8_t> bytes, std::u16string& out)
{
    out.reserve(out.size() + 2 * bytes.size());
    for (uint8_t b : bytes) {
        out.push_back(char16_t(Digits[b >> 4]));
        out.push_back(char16_t(Digits[b & 15]));
    }
}

std::vector<uint8_t> bytesFromHex(std::u16string_view text)
{
    return readHex(text);
}

std::vector<uint8_t> bytesFromHex(std::string_view text)
{
    return readHex(text);
}

} // namespace Veruru
