#pragma once
// QOSecurity for open files: each reads from the handle's position to the
// end of the file and leaves the handle there.

#include "platform/core/Data.h"
#include "platform/io/FileHandle.h"

namespace QOSecurity {

platform::Ref<platform::Data> fingerprint(platform::FileHandle& self);
bool verifyFingerprint(platform::FileHandle& self, const platform::Data& fingerprint);
platform::Ref<platform::Data> encryptedDataWithKey(platform::FileHandle& self, const platform::Data& key);
platform::Ref<platform::Data> decryptedDataWithKey(platform::FileHandle& self, const platform::Data& key);

} // namespace QOSecurity
