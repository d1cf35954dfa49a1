/*
 * Turns a Message into a length-prefixed frame and a frame's body back into a Message. Both
 * directions switch on the kind byte and handle only the fields that kind uses, so the two
 * switches must stay in step. In decode() a WireError thrown at any depth ends in one place as
 * nullopt with a reason, while encode() raises an Exception for a body over the limit.
 */
#include "platform/connection/Message.h"

#include "platform/connection/WireDecoder.h"
#include "platform/connection/WireEncoder.h"
#include "platform/core/Class.h"
#include "platform/core/Exception.h"
#include "platform/core/String.h"

namespace platform::ipc {

std::vector<uint8_t> Message::encode(const WireLimits& limits) const
{
    std::vector<uint8_t> out(4, 0); // the length, filled in below
    WireEncoder enc(out, limits);
    enc.writeByte(uint8_t(kind));
    switch (kind) {
    case Kind::Call:
        enc.writeText(selector);
        enc.writeVarint(arguments.size());
        for (const auto& arg : arguments)
            enc.writeValue(arg.get());
        break;
    case Kind::Responds:
        enc.writeText(selector);
        break;
    case Kind::Reply:
        enc.writeValue(value.get());
        break;
    case Kind::Failure:
        enc.writeText(reason);
        break;
    }
    size_t body = out.size() - 4;
    if (body > limits.maxMessageBytes)
        Exception::raise(NSInvalidArgumentException, "a message of " + std::to_string(body) + " bytes exceeds the connection's limit");
    // Lowest byte first, the order FrameReader::announced() reads: a body of 300 bytes gives 2C 01
    // 00 00.
    for (int i = 0; i < 4; ++i)
        out[size_t(i)] = uint8_t(body >> (8 * i));
    return out;
}

static std::string readSelector(WireDecoder& dec)
{
    std::string_view text = dec.readText();
    if (text.empty() || text.size() > 4096 || !String::isValidUTF8(text))
        throw WireError("bad selector");
    return std::string(text);
}

std::optional<Message> Message::decode(std::span<const uint8_t> body, std::string& error, const WireLimits& limits)
{
    try {
        if (body.size() > limits.maxMessageBytes)
            throw WireError("message exceeds the size limit");
        WireDecoder dec(body, limits);
        Message m;
        m.kind = Kind(dec.readByte());
        switch (m.kind) {
        case Kind::Call: {
            m.selector = readSelector(dec);
            uint64_t count = dec.readVarint();
            // With 20 bytes left, a count of 1000000 is refused here, before reserve() or the loop
            // can act on it.
            if (count > dec.remaining())
                throw WireError("argument count exceeds the message");
            dec.countObjects(count); // before anything is reserved
            m.argumentCount = count;
            // The selector add:to: takes two, so a count of 3 returns with argumentCount 3 and no
            // arguments, skipping the atEnd() check; ServedClient::answer() compares the counts
            // again and answers with a Failure.
            if (count != Class::argumentCount(m.selector))
                return m; // refused by the host as it is: the rest is never read
            m.arguments.reserve(size_t(count));
            for (uint64_t i = 0; i < count; ++i)
                m.arguments.push_back(dec.readValue());
            break;
        }
        case Kind::Responds:
            m.selector = readSelector(dec);
            break;
        case Kind::Reply:
            m.value = dec.readValue();
            break;
        case Kind::Failure: {
            std::string_view text = dec.readText();
            m.reason.assign(text);
            break;
        }
        default:
            throw WireError("unknown message kind " + std::to_string(int(m.kind)));
        }
        // Leftover bytes make the whole message malformed, even when its fields decoded well.
        if (!dec.atEnd())
            throw WireError("trailing bytes after the message");
        return m;
    } catch (const WireError& e) {
        error = e.what();
        return std::nullopt;
    }
}

} // namespace platform::ipc
