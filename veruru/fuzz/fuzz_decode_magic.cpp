// decodedMagicData on arbitrary bytes: a named exception or a plaintext
// that matches its stored fingerprint; never a crash or a read past the data.

#include "veruru/MagicData.h"
#include "veruru/Security.h"

#include "platform/core/Exception.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length)
{
    // An exact-size copy, so AddressSanitizer sees a read past the end.
    auto* copy = static_cast<uint8_t*>(std::malloc(length ? length : 1));
    if (length)
        std::memcpy(copy, bytes, length);
    auto data = platform::Data::withMallocBuffer(copy, length);
    try {
        platform::Ref<platform::Data> plain = QOSecurity::decodedMagicData(*data);
        const size_t keyAt = (length - 16) / 2;
        if (!Veruru::QOVerifyDataWithFingerprint(*plain, *platform::Data::withBytes(bytes + keyAt, 16)))
            std::abort();
        platform::Ref<platform::Data> again = QOSecurity::decodedMagicData(*QOSecurity::encodedMagicData(*plain));
        if (!again->isEqualToData(*plain))
            std::abort();
    } catch (const platform::Exception&) {
    }
    return 0;
}
