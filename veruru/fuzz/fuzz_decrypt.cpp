// QODecryptData on arbitrary bytes: the first 16 bytes are the key (fewer
// is the invalid-argument error), the rest the ciphertext. A range error or
// a plaintext no longer than the ciphertext allows; never a crash.

#include "veruru/Security.h"

#include "platform/core/Exception.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length)
{
    const size_t keyLength = length < 16 ? length : 16;
    auto key = platform::Data::withBytes(bytes, keyLength);
    const size_t cipherLength = length - keyLength;
    auto* copy = static_cast<uint8_t*>(std::malloc(cipherLength ? cipherLength : 1));
    if (cipherLength)
        std::memcpy(copy, bytes + keyLength, cipherLength);
    auto cipher = platform::Data::withMallocBuffer(copy, cipherLength);
    try {
        platform::Ref<platform::Data> plain = Veruru::QODecryptData(*cipher, *key);
        if (plain->length() + 4 > cipherLength / 8 * 8)
            std::abort();
        if (!Veruru::QODecryptData(*Veruru::QOEncryptData(*plain, *key), *key)->isEqualToData(*plain))
            std::abort();
    } catch (const platform::Exception& e) {
        if (keyLength < 16 ? e.name() != platform::NSInvalidArgumentException : e.name() != platform::NSRangeException)
            std::abort();
    }
    return 0;
}
