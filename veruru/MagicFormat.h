#pragma once
// The magic form of a plaintext P (n >= 1 bytes): P encrypted under its own
// MD5 fingerprint K, with K stored in the middle of the ciphertext C:
//   C[0, h)  K  C[h, L)      where L = |C| and h = L / 2.
// Empty plaintext has the empty form. On bytes only; the object layer
// raises the named exceptions.

#include "veruru/Frame.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace Veruru {

inline constexpr size_t MagicKeyLength = MD5DigestLength;

size_t magicEncodedLength(size_t plainLength);

// Writes magicEncodedLength(plain.size()) bytes to out: one MD5 pass and one
// cipher pass straight into place.
void encodeMagic(std::span<const uint8_t> plain, uint8_t* out);

// Encoded data taken apart: its key and where its ciphertext lies.
class MagicReader {
public:
    // none when the data is 16 bytes or shorter (no room for a ciphertext
    // besides the key). NSRangeException, from the frame, when the rest is
    // shorter than one block or announces more bytes than it holds.
    static std::optional<MagicReader> open(std::span<const uint8_t> encoded);

    size_t plainLength() const { return m_plainLength; }
    // Deciphers into out (plainLength() bytes) and answers whether the
    // plaintext's fingerprint equals the stored key.
    bool decode(uint8_t* out) const;

private:
    MagicReader(std::span<const uint8_t> encoded, size_t half);

    std::span<const uint8_t> m_encoded;
    SplitLayout m_layout;
    XTEASchedule m_schedule;
    size_t m_plainLength = 0;
};

} // namespace Veruru
