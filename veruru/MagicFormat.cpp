/*
 * Lays out and reads back data enciphered under its own MD5 digest. Encoder and reader both derive
 * the split from the ciphertext length, so no offset needs storing. A reader comes from open,
 * which sets the plaintext length that the caller needs to size the output of decode.
 */
#include "veruru/MagicFormat.h"

#include <cstring>

namespace Veruru {

size_t magicEncodedLength(size_t plainLength)
{
    return plainLength ? encryptedLength(plainLength) + MagicKeyLength : 0;
}

void encodeMagic(std::span<const uint8_t> plain, uint8_t* out)
{
    if (plain.empty())
        return;
    uint8_t key[MagicKeyLength];
    md5(plain, key);
    // 5 plaintext bytes make a 16-byte frame, so half is 8: block 0 lies at 0, the key at 8 and
    // block 1 at 24. With an odd number of blocks the split falls inside a block, which
    // encryptFrame handles.
    const size_t half = encryptedLength(plain.size()) / 2;
    encryptFrame(XTEASchedule(key), plain, out, SplitLayout { half, MagicKeyLength });
    std::memcpy(out + half, key, MagicKeyLength);
}

// Keeps a view of the encoded bytes, not a copy: they must outlive the reader.
MagicReader::MagicReader(std::span<const uint8_t> encoded, size_t half)
    : m_encoded(encoded)
    , m_layout { half, MagicKeyLength }
    , m_schedule(encoded.data() + half)
{
}

std::optional<MagicReader> MagicReader::open(std::span<const uint8_t> encoded)
{
    if (encoded.size() <= MagicKeyLength)
        return std::nullopt;
    const size_t cipherLength = encoded.size() - MagicKeyLength;
    MagicReader reader(encoded, cipherLength / 2);
    reader.m_plainLength = decryptedLength(reader.m_schedule, encoded.data(), cipherLength, reader.m_layout);
    return reader;
}

bool MagicReader::decode(uint8_t* out) const
{
    md5_state_t state;
    md5_init(&state);
    decryptFrame(m_schedule, m_encoded.data(), m_layout, out, m_plainLength, &state);
    uint8_t digest[MD5DigestLength];
    md5_finish(&state, digest);
    return std::memcmp(digest, m_encoded.data() + m_layout.split, MagicKeyLength) == 0;
}

} // namespace Veruru
