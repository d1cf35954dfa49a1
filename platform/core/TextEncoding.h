#pragma once
// Text encodings named by the platform's 32-bit numeric constants, and the
// conversions between Data and String in them. Decoding is strict: bytes that
// are not valid text in the encoding give none, never replacement characters.
// Encoding gives none for characters the encoding cannot hold unless the
// caller allows a lossy conversion, which writes '?' for each of them.
// An unknown constant gives none both ways.

#include "platform/core/Ref.h"

#include <cstdint>
#include <string_view>

namespace platform {

class Data;
class String;

using StringEncoding = uint32_t;

enum : StringEncoding {
    ASCIIStringEncoding = 1,
    NEXTSTEPStringEncoding = 2,
    JapaneseEUCStringEncoding = 3,
    UTF8StringEncoding = 4,
    ISOLatin1StringEncoding = 5,
    SymbolStringEncoding = 6,
    NonLossyASCIIStringEncoding = 7,
    ShiftJISStringEncoding = 8,
    ISOLatin2StringEncoding = 9,
    UnicodeStringEncoding = 10,
    UTF16StringEncoding = UnicodeStringEncoding,
    WindowsCP1251StringEncoding = 11,
    WindowsCP1252StringEncoding = 12,
    WindowsCP1253StringEncoding = 13,
    WindowsCP1254StringEncoding = 14,
    WindowsCP1250StringEncoding = 15,
    ISO2022JPStringEncoding = 21,
    MacOSRomanStringEncoding = 30,
    UTF16BigEndianStringEncoding = 0x90000100,
    UTF16LittleEndianStringEncoding = 0x94000100,
    UTF32StringEncoding = 0x8c000100,
    UTF32BigEndianStringEncoding = 0x98000100,
    UTF32LittleEndianStringEncoding = 0x9c000100,
};

// The platform's default 8-bit encoding for C strings here: UTF-8.
inline constexpr StringEncoding DefaultCStringEncoding = UTF8StringEncoding;

// True for the constants this module converts.
bool isSupportedEncoding(StringEncoding encoding);

// The text of the bytes in the encoding, or none when they are not valid in it.
// UTF-16 and UTF-32 (the constants without a byte order) follow a byte-order
// mark when there is one and read big-endian otherwise; the mark is dropped.
// A UTF-8 byte-order mark is dropped too. Empty data gives the empty string.
Ref<String> stringFromData(const Data& data, StringEncoding encoding);
Ref<String> stringFromBytes(std::string_view bytes, StringEncoding encoding);

// The bytes of the text in the encoding, or none when a character cannot be
// encoded (or the text holds a lone surrogate) and allowLossy is false.
// UTF-16 and UTF-32 without a byte order write a byte-order mark and then the
// host's byte order, as the platform does.
Ref<Data> dataFromString(const String& string, StringEncoding encoding, bool allowLossy = false);

} // namespace platform
