#pragma once
// QOSecurity magic data: a plaintext encrypted under its own fingerprint,
// the fingerprint stored in the middle, so the bytes need no outside key and
// show any damage when decoded. Magic files hold exactly one such form.

#include "platform/core/Data.h"
#include "platform/io/Path.h"

namespace QOSecurity {

// The encoded form; empty for empty data.
platform::Ref<platform::Data> encodedMagicData(const platform::Data& self);
// The plaintext. QOBadMagicDataException for 16 bytes or fewer,
// QOCorruptMagicDataException when the plaintext does not match the stored
// fingerprint, NSRangeException when too short for a cipher block or when
// the length field is damaged.
platform::Ref<platform::Data> decodedMagicData(const platform::Data& self);

// Writes the encoded form atomically (a temporary file replaces the
// target). Answers whether it was written; callers may ignore it.
bool writeToMagicFile(const platform::Data& self, const platform::PathArg& path);
// none when the file cannot be read; decoding exceptions pass through.
platform::Ref<platform::Data> initWithContentsOfMagicFile(const platform::PathArg& path);
platform::Ref<platform::Data> dataWithContentsOfMagicFile(const platform::PathArg& path);

} // namespace QOSecurity
