/*
 * Forwards the file-handle operations to Veruru's functions, adding no checks or state of its own,
 * so the rules on position, key length and exceptions are those of the functions it calls.
 */
#include "veruru/FileHandleSecurity.h"

#include "veruru/Security.h"

namespace QOSecurity {

using platform::Data;
using platform::FileHandle;
using platform::Ref;

Ref<Data> fingerprint(FileHandle& self)
{
    return Veruru::QOCreateFingerprintForFile(self);
}

bool verifyFingerprint(FileHandle& self, const Data& fingerprint)
{
    return Veruru::QOVerifyFileWithFingerprint(self, fingerprint);
}

Ref<Data> encryptedDataWithKey(FileHandle& self, const Data& key)
{
    return Veruru::QOEncryptFile(self, key);
}

Ref<Data> decryptedDataWithKey(FileHandle& self, const Data& key)
{
    return Veruru::QODecryptFile(self, key);
}

} // namespace QOSecurity
