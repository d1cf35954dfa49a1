/*
 * Turns bytes into text as plain hexadecimal, as decoded characters or as a dump in rows. hexDump
 * is the separator version called with NUL, and mutableStringValue follows the same rules as
 * stringValue but hands out a mutable string.
 */
#include "bootstrap/DataAdditions.h"

#include <cstdio>
#include <string>

using namespace platform;

namespace QuoinObj {

namespace {

constexpr char upperDigits[] = "0123456789ABCDEF";
constexpr size_t bytesPerRow = 16;
constexpr size_t dumpLimit = 1040; // 65 rows

} // namespace

Ref<String> hexDumpWithSeparator(const Data& self, char separator)
{
    // The separator is one 8-bit character: it becomes the code of that byte.
    const char16_t sep = char16_t(static_cast<unsigned char>(separator));
    std::u16string text;
    text.reserve(self.length() * (sep ? 3 : 2));
    const uint8_t* bytes = self.bytes();
    for (size_t i = 0; i < self.length(); ++i) {
        text.push_back(char16_t(upperDigits[bytes[i] >> 4]));
        text.push_back(char16_t(upperDigits[bytes[i] & 0xF]));
        // The separator goes between bytes and not after the last: 01 AB with '-' gives "01-AB".
        if (sep && i + 1 < self.length())
            text.push_back(sep);
    }
    return String::fromUTF16(std::move(text));
}

Ref<String> hexDump(const Data& self)
{
    return hexDumpWithSeparator(self, '\0');
}

Ref<String> stringValue(const Data& self, StringEncoding encoding)
{
    if (self.length() == 0)
        return String::empty();
    return stringFromData(self, encoding);
}

Ref<MutableString> mutableStringValue(const Data& self, StringEncoding encoding)
{
    if (self.length() == 0)
        return make<MutableString>();
    auto text = stringFromData(self, encoding);
    return text ? text->mutableCopy() : Ref<MutableString>();
}

Ref<String> description(const Data& self)
{
    const uint8_t* bytes = self.bytes();
    const size_t length = self.length();
    char header[64];
    std::snprintf(header, sizeof header, "NSData %zu bytes:\n", length);
    std::string text = header;
    for (size_t row = 0; row < length; row += bytesPerRow) {
        // This equality is reached only because the limit is a multiple of the row size, 65 * 16 =
        // 1040; another limit could be stepped over. Data of exactly 1040 bytes ends the loop
        // first and gets no "..." mark.
        if (row == dumpLimit) {
            text += "\n...\n";
            break;
        }
        for (size_t i = row; i < row + bytesPerRow; ++i) {
            if (i < length) {
                text.push_back(upperDigits[bytes[i] >> 4]);
                text.push_back(upperDigits[bytes[i] & 0xF]);
                text.push_back(' ');
            } else {
                // Three blanks stand for each absent byte, so the character column of a short last
                // row lines up with the rows above.
                text += "   ";
            }
        }
        text += "| ";
        for (size_t i = row; i < row + bytesPerRow && i < length; ++i)
            text.push_back(bytes[i] >= 0x20 && bytes[i] <= 0x7F ? char(bytes[i]) : '.');
        text.push_back('\n');
    }
    // The header, each row and the "..." mark all end in a newline, so there is one to drop even
    // for empty data.
    text.pop_back();
    return String::with(text);
}

} // namespace QuoinObj
