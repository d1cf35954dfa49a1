#pragma once
// Hexadecimal text of bytes: two upper-case digits per byte, high nibble
// first, no separator; and the reading back, where any character that is
// not a hexadecimal digit counts 0.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Veruru {

// The value of "0".."9" and "A".."F"; 0 for anything else, lower case included.
uint8_t hex2byte_(char c);

std::string hexString(std::span<const uint8_t> bytes);
void appendHex(std::span<const uint8_t> bytes, std::u16string& out);

// length / 2 bytes (an odd last character is ignored); letters are read
// case-blind, and every other 16-bit character counts 0.
std::vector<uint8_t> bytesFromHex(std::u16string_view text);
std::vector<uint8_t> bytesFromHex(std::string_view text);

} // namespace Veruru
