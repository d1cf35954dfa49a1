#pragma once
// QOSecurity for strings: fingerprints as hexadecimal text, encryption of
// the UTF-8 bytes, hexadecimal reading and character filtering.

#include "platform/core/CharacterSet.h"
#include "platform/core/Data.h"
#include "platform/core/String.h"

namespace QOSecurity {

// 32 upper-case hexadecimal digits: the MD5 of the UTF-8 bytes.
platform::Ref<platform::String> fingerprint(const platform::String& self);
// hexFingerprint is read with x2ReverseHexDump first.
bool verifyFingerprint(const platform::String& self, const platform::String& hexFingerprint);
platform::Ref<platform::String> encryptedStringWithKey(const platform::String& self, const platform::Data& key);
// none when the deciphered bytes are not valid UTF-8.
platform::Ref<platform::String> decryptedStringWithKey(const platform::String& self, const platform::Data& key);
platform::Ref<platform::Data> x2ReverseHexDump(const platform::String& self);
platform::Ref<platform::String> stringByFilteringCharactersInSet(const platform::String& self, const platform::CharacterSet& set);

} // namespace QOSecurity
