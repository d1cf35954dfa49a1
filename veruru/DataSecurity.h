#pragma once
// QOSecurity for data: fingerprints, encryption and hexadecimal dumps, each
// forwarding to the exported function.

#include "platform/core/Data.h"
#include "platform/core/String.h"

namespace QOSecurity {

// A 16-byte data object.
platform::Ref<platform::Data> fingerprint(const platform::Data& self);
bool verifyFingerprint(const platform::Data& self, const platform::Data& fingerprint);
platform::Ref<platform::Data> encryptedDataWithKey(const platform::Data& self, const platform::Data& key);
platform::Ref<platform::Data> decryptedDataWithKey(const platform::Data& self, const platform::Data& key);
// Two upper-case hexadecimal digits per byte.
platform::Ref<platform::MutableString> x2HexDump(const platform::Data& self);

} // namespace QOSecurity
