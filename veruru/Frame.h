#pragma once
// The encrypted-data frame: the plaintext's length as 4 big-endian bytes,
// the plaintext, zero bytes up to a multiple of 8; each 8-byte block
// enciphered on its own. Works on plain bytes, in one pass, straight between
// the caller's buffers: no staging copy of the frame is ever made.
//
// A SplitLayout places a frame in memory with a hole in it, as the magic
// form does: frame byte x lies at offset x before `split` and at x + gap
// from `split` on. The default layout is contiguous.

#include "veruru/MD5.h"
#include "veruru/XTEA.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

namespace Veruru {

struct SplitLayout {
    size_t split = std::numeric_limits<size_t>::max();
    size_t gap = 0;
    size_t at(size_t x) const { return x + (x >= split ? gap : 0); }
};

inline constexpr size_t XTEAKeyLength = 16;
inline constexpr size_t XTEABlockLength = 8;
inline constexpr size_t FrameLengthField = 4;

// The round keys for the first 16 bytes of key. NSInvalidArgumentException
// for a shorter key: its missing bytes would be undefined.
XTEASchedule scheduleForKey(std::span<const uint8_t> key);

// 4 + n rounded up to a multiple of 8. NSInvalidArgumentException when n does
// not fit the 32-bit length field.
size_t encryptedLength(size_t plainLength);

// Writes the enciphered frame of plain: encryptedLength(plain.size()) bytes
// placed by layout from out on.
void encryptFrame(const XTEASchedule& schedule, std::span<const uint8_t> plain, uint8_t* out, SplitLayout layout = {});

// The plaintext length a frame announces. Only whole blocks of the
// frameLength bytes at cipher (placed by layout) count; NSRangeException
// when there is no whole block, or when the length field is larger than the
// deciphered bytes after it. Reads only the first block.
size_t decryptedLength(const XTEASchedule& schedule, const uint8_t* cipher, size_t frameLength, SplitLayout layout = {});

// Deciphers the plainLength bytes (from decryptedLength) into out, reading
// only the blocks that hold them. With digest, the plaintext is added to it
// as it is produced, while it is still in cache.
void decryptFrame(const XTEASchedule& schedule, const uint8_t* cipher, SplitLayout layout, uint8_t* out, size_t plainLength,
    md5_state_t* digest = nullptr);

} // namespace Veruru
