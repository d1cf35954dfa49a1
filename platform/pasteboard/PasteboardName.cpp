#include "platform/pasteboard/PasteboardName.h"

namespace platform::pasteboard::PasteboardName {

static bool isSafe(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '+'
        || c == '=' || c == ',' || c == '@';
}

static const char hexDigits[] = "0123456789ABCDEF";

// Escapes code units: safe ASCII as itself, other units below 0x100 as %XX,
// the rest as ^XXXX. The two markers differ, so the escaping is injective.
static void appendEscaped(std::string& out, char16_t c)
{
    if (isSafe(c)) {
        out += char(c);
    } else if (c < 0x100) {
        out += '%';
        out += hexDigits[c >> 4];
        out += hexDigits[c & 15];
    } else {
        out += '^';
        for (int shift = 12; shift >= 0; shift -= 4)
            out += hexDigits[(c >> shift) & 15];
    }
}

uint64_t hash(std::u16string_view name)
{
    uint64_t h = 0xcbf29ce484222325ull; // FNV-1a over the code units' bytes
    for (char16_t c : name) {
        h = (h ^ uint8_t(c)) * 0x100000001b3ull;
        h = (h ^ uint8_t(c >> 8)) * 0x100000001b3ull;
    }
    return h;
}

Encoded encode(std::u16string_view name)
{
    // The leading letter keeps every folder name off "." and ".." and apart
    // from the store's own dot-files.
    std::string exact = "n";
    for (char16_t c : name) {
        appendEscaped(exact, c);
        if (exact.size() > MaxExactLength + 1)
            break;
    }
    if (exact.size() <= MaxExactLength + 1)
        return { exact, false };

    std::string stem = "h";
    for (char16_t c : name) {
        std::string one;
        appendEscaped(one, c);
        if (stem.size() + one.size() > 160)
            break;
        stem += one;
    }
    uint64_t h = hash(name);
    stem += '~';
    for (int shift = 60; shift >= 0; shift -= 4)
        stem += hexDigits[(h >> shift) & 15];
    stem += '~';
    return { stem, true };
}

std::string probeFolder(const Encoded& encoded, unsigned k)
{
    return encoded.hashed ? encoded.folder + std::to_string(k) : encoded.folder;
}

} // namespace platform::pasteboard::PasteboardName
