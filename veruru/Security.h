#pragma once
// Veruru's exported functions: XTEA over whole data with a length prefix and
// zero padding, MD5 fingerprints, and the same for text (as UTF-8) and open
// files. Every key is the caller's: the first 16 bytes of the key data; a
// shorter key raises NSInvalidArgumentException. Results are new objects.

#include "veruru/Hex.h"
#include "veruru/MD5.h"
#include "veruru/XTEA.h"

#include "platform/core/Data.h"
#include "platform/core/String.h"

namespace platform {
class FileHandle;
}

namespace Veruru {

using platform::Data;
using platform::FileHandle;
using platform::Ref;
using platform::String;

Ref<Data> QOEncryptData(const Data& data, const Data& key);
// NSRangeException for data shorter than one block, or whose length field
// is larger than the bytes deciphered after it.
Ref<Data> QODecryptData(const Data& data, const Data& key);

// Hexadecimal text of the encryption of the text's UTF-8 bytes.
Ref<String> QOEncryptText(const String& text, const Data& key);
// none when the deciphered bytes are not valid UTF-8.
Ref<String> QODecryptText(const String& hexText, const Data& key);

// Everything from the handle's position to its end; the handle is left there.
Ref<Data> QOEncryptFile(FileHandle& handle, const Data& key);
Ref<Data> QODecryptFile(FileHandle& handle, const Data& key);

Ref<Data> QOCreateFingerprintForData(const Data& data);
Ref<Data> QOCreateFingerprintForText(const String& text);
// Reads the handle to its end in pieces: any length, little memory.
Ref<Data> QOCreateFingerprintForFile(FileHandle& handle);

// false for a fingerprint of the wrong length as for a wrong one.
bool QOVerifyDataWithFingerprint(const Data& data, const Data& fingerprint);
bool QOVerifyTextWithFingerprint(const String& text, const Data& fingerprint);
bool QOVerifyFileWithFingerprint(FileHandle& handle, const Data& fingerprint);

} // namespace Veruru
