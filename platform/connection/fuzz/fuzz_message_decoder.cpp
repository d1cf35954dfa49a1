// libFuzzer target for the connection's message decoder. Any input must be
// refused or decoded; a decoded message must encode again, and its encoding
// must decode to a message that encodes to the same bytes.

#include "platform/connection/Message.h"
#include "platform/core/Exception.h"

#include <cstdlib>
#include <cstring>

using namespace platform::ipc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WireLimits limits;
    limits.maxMessageBytes = 1 << 20;
    limits.maxObjects = 1 << 16;
    std::string error;
    auto message = Message::decode({ data, size }, error, limits);
    if (!message)
        return 0;
    std::vector<uint8_t> first = message->encode(limits);
    auto again = Message::decode(std::span(first).subspan(4), error, limits);
    if (!again)
        std::abort(); // our own encoding was refused
    std::vector<uint8_t> second = again->encode(limits);
    if (first != second)
        std::abort(); // not a fixed point: the round trip lost something
    return 0;
}
