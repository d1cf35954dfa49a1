/*
 * Combines the frame cipher, MD5 and hexadecimal text into operations on data, text and open
 * files. The variants reduce their input to bytes and then share helpers, such as encrypt for all
 * three kinds of input. Data results are sized first and then written in place through
 * dataFilledBy. Nothing is kept between calls except the position of the caller's file handle.
 */
#include "veruru/Security.h"

#include "veruru/DataBuffer.h"
#include "veruru/Frame.h"

#include "platform/io/FileHandle.h"

#include <cstring>

namespace Veruru {

namespace {

// Pieces in which an open file is fingerprinted.
constexpr size_t FileChunkLength = size_t(1) << 20;

Ref<Data> fingerprintOf(std::span<const uint8_t> bytes)
{
    return dataFilledBy(MD5DigestLength, [&](uint8_t* out) { md5(bytes, out); });
}

bool equalsFingerprint(const Data& fingerprint, const uint8_t digest[MD5DigestLength])
{
    // The length test comes first so that memcmp cannot read past the end of a shorter
    // fingerprint.
    return fingerprint.length() == MD5DigestLength && std::memcmp(fingerprint.bytes(), digest, MD5DigestLength) == 0;
}

Ref<Data> encrypt(std::span<const uint8_t> plain, const Data& key)
{
    // Built before the output is sized, so a short key raises before a result buffer is requested.
    const XTEASchedule schedule = scheduleForKey(key.span());
    return dataFilledBy(encryptedLength(plain.size()), [&](uint8_t* out) { encryptFrame(schedule, plain, out); });
}

void digestFile(FileHandle& handle, uint8_t digest[MD5DigestLength])
{
    md5_state_t state;
    md5_init(&state);
    for (;;) {
        Ref<Data> piece = handle.readDataOfLength(FileChunkLength);
        md5_append(&state, piece->bytes(), piece->length());
        // A piece shorter than requested is taken as the end of the file. A length that is an
        // exact multiple of the chunk costs one more, empty read: 2 MiB arrives as 1 MiB, 1 MiB
        // and 0 bytes.
        if (piece->length() < FileChunkLength)
            break;
    }
    md5_finish(&state, digest);
}

} // namespace

Ref<Data> QOEncryptData(const Data& data, const Data& key)
{
    return encrypt(data.span(), key);
}

Ref<Data> QODecryptData(const Data& data, const Data& key)
{
    const XTEASchedule schedule = scheduleForKey(key.span());
    // Deciphers the first block just for its length, and decryptFrame deciphers it again. That one
    // extra block gives the exact output size in advance, and a bad length raises before there is
    // any output.
    const size_t length = decryptedLength(schedule, data.bytes(), data.length());
    return dataFilledBy(length, [&](uint8_t* out) { decryptFrame(schedule, data.bytes(), {}, out, length); });
}

Ref<String> QOEncryptText(const String& text, const Data& key)
{
    // Kept in a named local because the span passed to encrypt only points into it.
    const std::string utf8 = text.utf8();
    Ref<Data> encrypted = encrypt({ reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size() }, key);
    // "abc" is 3 bytes, 7 with the length field and 8 after padding, so it becomes 16 digits.
    std::u16string hex;
    appendHex(encrypted->span(), hex);
    return String::fromUTF16(std::move(hex));
}

Ref<String> QODecryptText(const String& hexText, const Data& key)
{
    // Characters that are not digits are read as 0 rather than rejected, so altered text shows up,
    // if at all, as a length error, invalid UTF-8 or different plaintext.
    const std::vector<uint8_t> bytes = bytesFromHex(hexText.view());
    Ref<Data> plain = QODecryptData(Data(bytes.data(), bytes.size()), key);
    return String::fromUTF8(plain->stringView());
}

Ref<Data> QOEncryptFile(FileHandle& handle, const Data& key)
{
    // Holds the whole rest of the file in memory, unlike fingerprinting, because the frame starts
    // with the total length.
    return QOEncryptData(*handle.readDataToEndOfFile(), key);
}

Ref<Data> QODecryptFile(FileHandle& handle, const Data& key)
{
    return QODecryptData(*handle.readDataToEndOfFile(), key);
}

Ref<Data> QOCreateFingerprintForData(const Data& data)
{
    return fingerprintOf(data.span());
}

Ref<Data> QOCreateFingerprintForText(const String& text)
{
    const std::string utf8 = text.utf8();
    return fingerprintOf({ reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size() });
}

Ref<Data> QOCreateFingerprintForFile(FileHandle& handle)
{
    return dataFilledBy(MD5DigestLength, [&](uint8_t* out) { digestFile(handle, out); });
}

bool QOVerifyDataWithFingerprint(const Data& data, const Data& fingerprint)
{
    uint8_t digest[MD5DigestLength];
    md5(data.span(), digest);
    return equalsFingerprint(fingerprint, digest);
}

bool QOVerifyTextWithFingerprint(const String& text, const Data& fingerprint)
{
    const std::string utf8 = text.utf8();
    uint8_t digest[MD5DigestLength];
    md5({ reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size() }, digest);
    return equalsFingerprint(fingerprint, digest);
}

bool QOVerifyFileWithFingerprint(FileHandle& handle, const Data& fingerprint)
{
    uint8_t digest[MD5DigestLength];
    // The handle is read to its end before the fingerprint is looked at, so its final position
    // does not depend on the answer, even for a fingerprint of the wrong length.
    digestFile(handle, digest);
    return equalsFingerprint(fingerprint, digest);
}

} // namespace Veruru
