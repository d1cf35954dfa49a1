/*
 * Carries the magic form between Data objects and files and raises the named exceptions for data
 * that cannot be decoded. Encoding sizes a buffer and fills it in place; decoding opens a reader,
 * deciphers into a new buffer and returns it only if the fingerprint matched. The file functions
 * wrap these two.
 */
#include "veruru/MagicData.h"

#include "veruru/DataBuffer.h"
#include "veruru/FileContents.h"
#include "veruru/MagicFormat.h"
#include "veruru/MagicReason.h"

#include "bootstrap/QOConstants.h"
#include "platform/io/FileManager.h"

namespace QOSecurity {

using platform::Data;
using platform::Ref;

namespace {

// The longest encoded form there can be: the plaintext's length field is
// 32 bits. Bounds the read of a magic file.
constexpr size_t LongestMagicFile = (size_t(0xFFFFFFFFu) + 4 + 7) / 8 * 8 + Veruru::MagicKeyLength;

} // namespace

Ref<Data> encodedMagicData(const Data& self)
{
    return Veruru::dataFilledBy(Veruru::magicEncodedLength(self.length()), [&](uint8_t* out) { Veruru::encodeMagic(self.span(), out); });
}

Ref<Data> decodedMagicData(const Data& self)
{
    std::optional<Veruru::MagicReader> reader = Veruru::MagicReader::open(self.span());
    // No reader means 16 bytes or fewer; a damaged length field has already raised
    // NSRangeException inside open.
    if (!reader)
        platform::Exception::raise(QuoinObj::QOBadMagicDataException, Veruru::magicDecodingReason(self, "decodedMagicData"));
    bool intact = false;
    Ref<Data> plain = Veruru::dataFilledBy(reader->plainLength(), [&](uint8_t* out) { intact = reader->decode(out); });
    // A plaintext length of 0 still leaves the stored key to be compared with the digest of no
    // bytes. The null output is allowed because decryptFrame returns before writing anything.
    if (reader->plainLength() == 0)
        intact = reader->decode(nullptr);
    if (!intact)
        platform::Exception::raise(QuoinObj::QOCorruptMagicDataException, Veruru::magicDecodingReason(self, "decodedMagicData"));
    return plain;
}

bool writeToMagicFile(const Data& self, const platform::PathArg& path)
{
    return platform::FileManager::defaultManager()->writeToFile_atomically(*encodedMagicData(self), path, true);
}

Ref<Data> initWithContentsOfMagicFile(const platform::PathArg& path)
{
    Ref<Data> contents = Veruru::contentsOfFile(path.str(), LongestMagicFile, nullptr);
    if (!contents)
        return nullptr;
    return decodedMagicData(*contents);
}

Ref<Data> dataWithContentsOfMagicFile(const platform::PathArg& path)
{
    return initWithContentsOfMagicFile(path);
}

} // namespace QOSecurity
