#pragma once
// Message: one unit of the connection protocol.
//
//   Call     'C'  selector (text), argument count (varint), the arguments
//                 (counted against the object limit like collection elements)
//   Reply    'R'  the result (a value, none allowed)
//   Failure  'E'  the reason (text): the operation threw or could not run
//   Responds 'Q'  selector (text): does the root object answer it? (Reply: a bool)
//
// A client sends a Call or a Responds and waits for the one Reply or Failure
// that answers it; the host never sends anything unasked.

#include "platform/connection/WireFormat.h"
#include "platform/core/Object.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::ipc {

struct Message {
    enum class Kind : uint8_t {
        Call = 'C',
        Reply = 'R',
        Failure = 'E',
        Responds = 'Q',
    };

    Kind kind = Kind::Reply;
    std::string selector; // Call, Responds
    std::vector<Ref<Object>> arguments; // Call; none allowed
    // Call, as decoded: the count the caller sent. The arguments are decoded
    // only when it is the selector's (one per colon); otherwise they stay
    // empty, and the host refuses the call without building what it would
    // throw away. encode() writes arguments.size().
    uint64_t argumentCount = 0;
    Ref<Object> value; // Reply
    std::string reason; // Failure

    // The framed message: 4-byte length, then the body. Throws
    // NSInvalidArgumentException for a value that has no wire form.
    std::vector<uint8_t> encode(const WireLimits& limits = {}) const;
    // A body (without its length prefix); nullopt with the reason in `error`
    // when it is malformed.
    static std::optional<Message> decode(std::span<const uint8_t> body, std::string& error, const WireLimits& limits = {});
};

} // namespace platform::ipc
