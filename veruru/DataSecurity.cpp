/*
 * Passes each operation on data straight to its counterpart in Veruru, so results and exceptions
 * are whatever that function gives. Only the hexadecimal dump does work here, building a new
 * string.
 */
#include "veruru/DataSecurity.h"

#include "veruru/Hex.h"
#include "veruru/Security.h"

namespace QOSecurity {

using platform::Data;
using platform::Ref;

Ref<Data> fingerprint(const Data& self)
{
    return Veruru::QOCreateFingerprintForData(self);
}

bool verifyFingerprint(const Data& self, const Data& fingerprint)
{
    return Veruru::QOVerifyDataWithFingerprint(self, fingerprint);
}

Ref<Data> encryptedDataWithKey(const Data& self, const Data& key)
{
    return Veruru::QOEncryptData(self, key);
}

Ref<Data> decryptedDataWithKey(const Data& self, const Data& key)
{
    return Veruru::QODecryptData(self, key);
}

Ref<platform::MutableString> x2HexDump(const Data& self)
{
    auto dump = platform::make<platform::MutableString>();
    // Appends directly into the new string's own storage, with no intermediate copy.
    Veruru::appendHex(self.span(), dump->mutableUnits());
    return dump;
}

} // namespace QOSecurity
