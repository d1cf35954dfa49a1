/*
 * Carries strings to and from Veruru's byte and text functions: a digest leaves as hexadecimal
 * digits, and a fingerprint given as digits becomes bytes again before it is compared.
 */
#include "veruru/StringSecurity.h"

#include "veruru/Hex.h"
#include "veruru/Security.h"

namespace QOSecurity {

using platform::Data;
using platform::Ref;
using platform::String;

Ref<String> fingerprint(const String& self)
{
    Ref<Data> digest = Veruru::QOCreateFingerprintForText(self);
    std::u16string hex;
    Veruru::appendHex(digest->span(), hex);
    return String::fromUTF16(std::move(hex));
}

bool verifyFingerprint(const String& self, const String& hexFingerprint)
{
    return Veruru::QOVerifyTextWithFingerprint(self, *x2ReverseHexDump(hexFingerprint));
}

Ref<String> encryptedStringWithKey(const String& self, const Data& key)
{
    return Veruru::QOEncryptText(self, key);
}

Ref<String> decryptedStringWithKey(const String& self, const Data& key)
{
    return Veruru::QODecryptText(self, key);
}

Ref<Data> x2ReverseHexDump(const String& self)
{
    const std::vector<uint8_t> bytes = Veruru::bytesFromHex(self.view());
    return Data::withBytes(bytes.data(), bytes.size());
}

// Tests one UTF-16 code unit at a time, so a character outside the basic plane is looked up as two
// surrogates, not as one code point.
Ref<String> stringByFilteringCharactersInSet(const String& self, const platform::CharacterSet& set)
{
    std::u16string kept;
    // The result is at most as long as self, so the loop needs no reallocation.
    kept.reserve(self.length());
    for (char16_t c : self.view()) {
        if (!set.characterIsMember(c))
            kept.push_back(c);
    }
    return String::fromUTF16(std::move(kept));
}

} // namespace QOSecurity
