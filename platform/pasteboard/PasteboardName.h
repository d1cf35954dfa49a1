#pragma once
// How a pasteboard's name becomes the name of its folder in the store: one
// file-name component, never "." or "..", never containing "/", always under
// NAME_MAX, whatever the name holds.
//
// Short names are escaped and kept whole ("n" + escaped text), so the folder
// names one pasteboard only. Names whose escaped form is too long become
// "h" + an escaped prefix + "~" + a 64-bit hash + "~" + a probe number; the
// full name is stored inside the folder and compared on lookup, so two names
// with the same hash still get two folders.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::pasteboard::PasteboardName {

// The longest escaped text kept whole.
inline constexpr size_t MaxExactLength = 200;

struct Encoded {
    std::string folder; // the exact folder name, or the probe stem "h...~hash~"
    bool hashed = false;
};

Encoded encode(std::u16string_view name);

// The folder of probe k of a hashed name.
std::string probeFolder(const Encoded& encoded, unsigned k);

uint64_t hash(std::u16string_view name);

} // namespace platform::pasteboard::PasteboardName
