#pragma once
// Base64 for <data> elements: decoding skips whitespace (writers break
// lines and indent them), encoding breaks lines at a fixed width.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::base64 {

// Decodes into a malloc'd buffer (*out, *outLength; the caller frees it).
// false for a character outside the alphabet or misplaced padding;
// *badOffset is then the offending character's offset in text.
bool decode(std::string_view text, uint8_t** out, size_t* outLength, size_t* badOffset);

// Appends the encoding; every lineWidth characters a newline and indent.
void encode(const uint8_t* bytes, size_t length, std::string& out, size_t lineWidth, std::string_view indent);

} // namespace platform::base64
